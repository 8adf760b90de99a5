# The score page: its host and the fixed parts of its check text are build settings, shared
# with whoever runs the page. No host is built in; without one the game opens nothing.
# Included by game/CMakeLists.txt, so the properties reach torv_game's Submit.cpp.
set(TORV_SCORE_HOST "" CACHE STRING "Host (and port) of the score page, e.g. scores.example.org; empty: no submission")
set(TORV_SCORE_CHECK_PREFIX "q" CACHE STRING "Score page check text: the character before the name")
set(TORV_SCORE_CHECK_MIDDLE "t7" CACHE STRING "Score page check text: the two characters between name and score")
set(TORV_SCORE_CHECK_SUFFIX "vZk" CACHE STRING "Score page check text: the three characters after the score")
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/Submit.cpp APPEND PROPERTY COMPILE_DEFINITIONS
    TORV_SCORE_HOST="${TORV_SCORE_HOST}"
    TORV_SCORE_CHECK_PREFIX="${TORV_SCORE_CHECK_PREFIX}"
    TORV_SCORE_CHECK_MIDDLE="${TORV_SCORE_CHECK_MIDDLE}"
    TORV_SCORE_CHECK_SUFFIX="${TORV_SCORE_CHECK_SUFFIX}")
