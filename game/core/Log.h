// The game log: HTML rows appended to "gamelog.html" in the current directory, one open, write
// and close per row. Nothing is written before LogStart has armed the writers, nor when the
// `logging` setting is Off; LogDetail writes only at High. Texts are the callers' own.
#pragma once
#include <cstdint>

#define TORV_PRINTF(f, a) __attribute__((format(printf, f, a)))

void LogStart();                                          // head (or separator at High), title row; arms the writers
void LogError(const char* format, ...)   TORV_PRINTF(1, 2);  // dark red bold row, level Low or High
void LogWarning(const char* format, ...) TORV_PRINTF(1, 2);  // green bold row, level Low or High
void LogInfo(const char* format, ...)    TORV_PRINTF(1, 2);  // plain row, level Low or High
void LogDetail(const char* format, ...)  TORV_PRINTF(1, 2);  // plain row, level High only

void     LogSetFile(const char* path);              // where the rows go (torvview keeps it in its start folder); null: LogFileName
bool     LogReady();                                      // true once LogStart has written its rows
void     LogMarkProgramStart();                           // takes the program start stamp from GetTimeMs now
uint32_t LogProgramStartStamp();                          // low 32 bits of GetTimeMs at the program's start

constexpr const char* LogFileName = "gamelog.html";
