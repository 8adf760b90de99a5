/*
 * Shows a TForm1 with FLTK widgets and passes the user's actions back to it. Build makes one
 * widget for each entry of kControls, and their shared callback leads through Changed to a User
 * call on the form. Sync then copies the form's state into the widgets, so the form decides what
 * is shown. The form has to be filled before RunView, as nothing here loads setup.dat. The key and
 * mouse bindings have a separate window with its own page object, which reads and writes torv.cfg
 * independently of the form.
 */
#include "setup/View.h"

#include "setup/Controls.h"
#include "setup/Picture.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Slider.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <cmath>
#include <cstdio>
#include <vector>

namespace setup {

namespace {

constexpr Fl_Fontsize kFontSize = 11;

// The banner, regenerated when the form changes its width.
class PictureBox : public Fl_Widget {
public:
    PictureBox(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
    void draw() override
    {
        // The cached size starts at 0 by 0, so the first draw fills the buffer; later draws reuse
        // it until the size changes.
        if (pixelsW_ != w() || pixelsH_ != h()) {
            // Three bytes per pixel: 145 x 54 needs 23490 bytes and the enlarged 449 x 54 needs
            // 72738. DrawPicture gets a bare pointer, so the buffer must have its full size first.
            pixels_.resize(static_cast<size_t>(w()) * h() * 3);
            DrawPicture(pixels_.data(), w(), h());
            pixelsW_ = w();
            pixelsH_ = h();
        }
        fl_draw_image(pixels_.data(), x(), y(), w(), h(), 3);
    }

private:
    std::vector<uint8_t> pixels_;
    int pixelsW_ = 0, pixelsH_ = 0;
};

// A group box or frame: an etched border with the caption set into its top edge.
class GroupFrame : public Fl_Widget {
public:
    GroupFrame(int x, int y, int w, int h, const char* caption) : Fl_Widget(x, y, w, h, caption) {}
    void draw() override
    {
        // The border starts half a font height down, 5 pixels, so that it runs behind the middle
        // of the caption. The height shrinks by the same amount to keep the bottom edge in place.
        const int top = y() + kFontSize / 2;
        fl_draw_box(FL_ENGRAVED_FRAME, x(), top, w(), h() - (top - y()), FL_BACKGROUND_COLOR);
        fl_font(labelfont(), labelsize());
        const int textW = static_cast<int>(fl_width(label()) + 0.5);
        fl_color(FL_BACKGROUND_COLOR);
        // Blanks the border behind the caption, which starts at x + 8, leaving a gap of 2 pixels
        // on either side of the text.
        fl_rectf(x() + 6, y(), textW + 4, kFontSize + 2);
        fl_color(FL_FOREGROUND_COLOR);
        fl_draw(label(), x() + 8, y() + fl_height() - fl_descent());
    }
    // Declines every event, so clicks inside the frame stay available to the other widgets of the
    // window.
    int handle(int) override { return 0; }
};

// A track bar: the slider above a row of tick marks, one per position.
class TrackBar : public Fl_Slider {
public:
    TrackBar(int x, int y, int w, int h) : Fl_Slider(FL_HOR_NICE_SLIDER, x, y, w, h, nullptr) {}
    void draw() override
    {
        // The height left under the bar holds the tick marks: a 33-pixel control gets a 21-pixel
        // bar, a 25-pixel one a 17-pixel bar.
        const int barH = h() > 28 ? 21 : 17;
        fl_color(FL_BACKGROUND_COLOR);
        fl_rectf(x(), y(), w(), h());
        draw_box(box(), x(), y(), w(), barH, color());
        Fl_Slider::draw(x() + Fl::box_dx(box()), y() + Fl::box_dy(box()), w() - Fl::box_dw(box()),
                        barH - Fl::box_dh(box()));
        const int steps = static_cast<int>(maximum() - minimum());
        // The middle of the knob marks the position, so the ticks start half a knob in and span
        // the track less one knob.
        const int knob = static_cast<int>(slider_size() * (w() - Fl::box_dw(box())) + 0.5);
        const int left = x() + Fl::box_dx(box()) + knob / 2;
        const int span = w() - Fl::box_dw(box()) - knob;
        fl_color(FL_FOREGROUND_COLOR);
        // Positions 1 to 4 give 3 steps and 4 ticks, at 0, 1/3, 2/3 and the whole of span. With an
        // empty range nothing is drawn, which also avoids dividing by zero.
        for (int i = 0; i <= steps && steps > 0; ++i) {
            const int tx = left + span * i / steps;
            fl_line(tx, y() + barH + 1, tx, y() + barH + 4);
        }
    }
};

// The controls page: torv.cfg's screen switches, the mouse and the keys of every action. OK
// writes torv.cfg; setup.dat is the main form's.
class ControlsWindow {
public:
    ControlsWindow()
    {
        page_.LoadFile(kControlsFile);
        // A new FLTK window becomes the current group, so the widgets created from here to end()
        // are added to it.
        window_ = new Fl_Double_Window(330, 500, "Ovládání");
        window_->xclass("torv-setup");
        native_ = new Fl_Check_Button(10, 8, 310, 22, "Nativní rozlišení (celá plocha)");
        wide_ = new Fl_Check_Button(10, 30, 310, 22, "Širokoúhlý obraz");
        sensitivityLabel_ = new Fl_Box(10, 56, 150, 20);
        sensitivityLabel_->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
        sensitivity_ = new TrackBar(160, 54, 160, 30);
        sensitivity_->bounds(1, 50);
        sensitivity_->step(1);
        sensitivity_->slider_size(0.12f);
        sensitivity_->callback(OnSensitivity, this);
        invert_ = new Fl_Check_Button(10, 86, 310, 22, "Obrátit myš");
        // Rows are 22 pixels apart from 116 on and the buttons sit at 456, so fifteen rows fit;
        // the fifteenth ends at 444. More actions need a taller window and lower buttons.
        for (int a = 0; a < BoundActions; ++a) {
            auto* caption = new Fl_Box(10, 116 + 22 * a, 120, 20, kActionCaptions[a]);
            caption->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
            keys_[a] = new Fl_Input(135, 116 + 22 * a, 185, 20);
            keys_[a]->textsize(kFontSize);
        }
        auto* ok = new Fl_Button(10, 456, 150, 25, "OK");
        ok->callback(OnOk, this);
        auto* cancel = new Fl_Button(170, 456, 150, 25, "Zrušit");
        cancel->callback([](Fl_Widget*, void* w) { static_cast<Fl_Window*>(w)->hide(); }, window_);
        window_->end();
        for (Fl_Widget* w : {static_cast<Fl_Widget*>(native_), static_cast<Fl_Widget*>(wide_),
                             static_cast<Fl_Widget*>(invert_)})
            w->labelsize(kFontSize);
        native_->value(page_.native);
        wide_->value(page_.widescreen);
        invert_->value(page_.invertmouse);
        sensitivity_->value(page_.sensitivity);
        for (int a = 0; a < BoundActions; ++a) keys_[a]->value(page_.keys[a].c_str());
        ShowSensitivity();
    }
    // Deleting the window also deletes the widgets in it, so they must not be deleted one by one.
    ~ControlsWindow() { delete window_; }
    void Show() { window_->show(); }

private:
    static void OnSensitivity(Fl_Widget*, void* self) { static_cast<ControlsWindow*>(self)->ShowSensitivity(); }
    static void OnOk(Fl_Widget*, void* self) { static_cast<ControlsWindow*>(self)->Ok(); }
    void ShowSensitivity()
    {
        // The slider works in doubles and the page in whole tenths: 23 is shown as 2.3.
        const int v = static_cast<int>(std::lround(sensitivity_->value()));
        std::snprintf(sensitivityText_, sizeof sensitivityText_, "Citlivost myši: %d.%d", v / 10, v % 10);
        // FLTK keeps the pointer and not a copy, so the text lives in a member. The label has no
        // box of its own, and the window is redrawn to erase the old digits.
        sensitivityLabel_->label(sensitivityText_);
        window_->redraw();
    }
    void Ok()
    {
        page_.native = native_->value() != 0;
        page_.widescreen = wide_->value() != 0;
        page_.invertmouse = invert_->value() != 0;
        page_.sensitivity = static_cast<int>(std::lround(sensitivity_->value()));
        for (int a = 0; a < BoundActions; ++a) page_.keys[a] = keys_[a]->value();
        std::string error;
        // On failure the window stays open with what was typed, so the entry can be corrected.
        if (!page_.Save(kControlsFile, &error)) {
            fl_alert("%s", error.c_str());
            return;
        }
        // Reads the written file back, so the next OK starts from its present contents.
        page_.LoadFile(kControlsFile);
        window_->hide();
    }

    ControlsPage       page_;
    Fl_Double_Window*  window_ = nullptr;
    Fl_Check_Button*   native_ = nullptr;
    Fl_Check_Button*   wide_ = nullptr;
    Fl_Check_Button*   invert_ = nullptr;
    Fl_Slider*         sensitivity_ = nullptr;
    Fl_Box*            sensitivityLabel_ = nullptr;
    char               sensitivityText_[32] = {};
    Fl_Input*          keys_[BoundActions] = {};
};

class View {
public:
    explicit View(TForm1& form) : form_(form) {}
    int Run();

private:
    // Callback data that tells the static OnWidget which view and which control it was called for.
    struct Binding { View* view; ControlId id; };

    static void OnWidget(Fl_Widget* w, void* data);
    static void OnClose(Fl_Widget* w, void*);
    void Build();
    void Changed(Fl_Widget* w, ControlId id);
    void Sync();

    TForm1& form_;
    Fl_Double_Window* window_ = nullptr;
    Fl_Widget* widgets_[ControlCount] = {};
    const char* shownCaption_[ControlCount] = {};
    // The widgets hold pointers to these elements, so the array must stay in place while the
    // window exists.
    Binding bindings_[ControlCount];
    ControlsWindow* controls_ = nullptr;             // made when first opened
};

void View::Build()
{
    window_ = new Fl_Double_Window(form_.ClientWidth(), form_.ClientHeight(), kFormCaption);
    window_->iconlabel(kApplicationTitle);
    window_->xclass("torv-setup");
    window_->callback(OnClose, this);
    for (int i = 0; i < ControlCount; ++i) {
        const ControlDef& d = kControls[i];
        // All widgets sit directly in the window, so the parent's corner is added: TrackBar1 at
        // 144, 80 in GroupBox1 at 168, 72 lands on 312, 152. One level is enough, as both groups
        // belong to the form.
        int x = d.left, y = d.top;
        if (d.parent >= 0) {
            x += kControls[d.parent].left;
            y += kControls[d.parent].top;
        }
        Fl_Widget* w = nullptr;
        switch (d.kind) {
        // The width comes from the form and not the table, because the form may already be
        // enlarged when the window is built.
        case Kind::Image: w = new PictureBox(x, y, form_.ImageWidth(), d.height); break;
        case Kind::Button: {
            auto* b = new Fl_Button(x, y, d.width, d.height, d.caption);
            b->shortcut(FL_Enter);
            w = b;
            break;
        }
        case Kind::Frame:
        case Kind::Group: w = new GroupFrame(x, y, d.width, d.height, d.caption); break;
        case Kind::Radio: {
            auto* b = new Fl_Round_Button(x, y, d.width, d.height, d.caption);
            b->type(FL_RADIO_BUTTON);
            w = b;
            break;
        }
        case Kind::Check: w = new Fl_Check_Button(x, y, d.width, d.height, d.caption); break;
        case Kind::Label: {
            auto* b = new Fl_Box(x, y, d.width, d.height, d.caption);
            b->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE);
            w = b;
            break;
        }
        case Kind::Combo: {
            auto* c = new Fl_Choice(x, y, d.width, d.height);
            for (int k = 0; k < d.itemCount; ++k) c->add(d.items[k]);
            c->textsize(kFontSize);
            w = c;
            break;
        }
        case Kind::TrackBar: {
            auto* t = new TrackBar(x, y, d.width, d.height);
            t->bounds(d.minimum, d.maximum);
            t->step(1);
            t->slider_size(0.12f);
            w = t;
            break;
        }
        }
        w->labelsize(kFontSize);
        bindings_[i] = {this, static_cast<ControlId>(i)};
        w->callback(OnWidget, &bindings_[i]);
        widgets_[i] = w;
    }
    // In the expert settings' free middle, on the enlarged form only.
    auto* controls = new Fl_Button(128, 444, 112, 23, "Ovládání...");
    controls->labelsize(kFontSize);
    controls->callback([](Fl_Widget*, void* self) {
        View* v = static_cast<View*>(self);
        // Made once and then kept, so later openings show the same window again.
        if (!v->controls_) v->controls_ = new ControlsWindow;
        v->controls_->Show();
    }, this);
    // Without this the main window would remain the current group, and the controls window created
    // later would become its child.
    window_->end();
    // With nothing resizable, the controls keep their places and sizes when Sync enlarges the
    // window.
    window_->resizable(nullptr);
    Sync();
}

void View::OnWidget(Fl_Widget* w, void* data)
{
    auto* b = static_cast<Binding*>(data);
    b->view->Changed(w, b->id);
}

void View::OnClose(Fl_Widget* w, void*)
{
    w->hide();                                      // closing without OK writes nothing
}

void View::Changed(Fl_Widget* w, ControlId id)
{
    switch (kControls[id].kind) {
    case Kind::Check: form_.UserCheck(id, static_cast<Fl_Button*>(w)->value() != 0); break;
    case Kind::Radio:
    case Kind::Button: form_.UserClick(id); break;
    case Kind::Combo: form_.UserSelect(id, static_cast<Fl_Choice*>(w)->value()); break;
    case Kind::TrackBar:
        // The slider value is a double; rounding, unlike a plain cast, does not turn 2.999 into 2.
        form_.UserMove(id, static_cast<int>(std::lround(static_cast<Fl_Slider*>(w)->value())));
        break;
    default: break;
    }
    if (form_.Error()) fl_alert("%s", form_.Error());
    // After a successful OK the window is hidden and there is nothing left to show, so Sync is
    // skipped.
    if (form_.Closed()) {
        window_->hide();
        return;
    }
    // One action can change many controls, as a preset does, so all of them are brought up to
    // date.
    Sync();
}

// Setting a value from code does not run an FLTK widget's callback, so this cannot lead back into
// Changed. It may be called at any time after the widgets exist.
void View::Sync()
{
    for (int i = 0; i < ControlCount; ++i) {
        const ControlId id = static_cast<ControlId>(i);
        Fl_Widget* w = widgets_[i];
        switch (kControls[i].kind) {
        case Kind::Check:
        case Kind::Radio: static_cast<Fl_Button*>(w)->value(form_.Checked(id) ? 1 : 0); break;
        case Kind::Combo: {
            auto* c = static_cast<Fl_Choice*>(w);
            // An index of -1 means no selection in the form and leaves the widget alone.
            if (form_.ItemIndex(id) >= 0 && form_.ItemIndex(id) != c->value()) c->value(form_.ItemIndex(id));
            break;
        }
        case Kind::TrackBar: static_cast<Fl_Slider*>(w)->value(form_.Position(id)); break;
        case Kind::Label:
            // Comparing pointers is enough because the captions are fixed strings picked from
            // tables. The remembered pointers start null, so the first pass sets every label.
            if (shownCaption_[i] != form_.Caption(id)) {
                w->label(form_.Caption(id));
                shownCaption_[i] = form_.Caption(id);
                // A label draws no background, so the window has to repaint this area or the old
                // text would show through the new.
                window_->damage(FL_DAMAGE_ALL, w->x(), w->y(), w->w(), w->h());
            }
            break;
        case Kind::Image:
            // After the form is enlarged the banner goes from 145 to 449 pixels, and the redraw
            // makes PictureBox render it anew.
            if (w->w() != form_.ImageWidth()) {
                w->size(form_.ImageWidth(), w->h());
                w->redraw();
            }
            break;
        default: break;
        }
    }
    if (window_->w() != form_.ClientWidth() || window_->h() != form_.ClientHeight()) {
        window_->size(form_.ClientWidth(), form_.ClientHeight());
        window_->redraw();
    }
}

int View::Run()
{
    // Font, background and normal size are set before Build, because widgets take over the default
    // sizes when they are created.
    Fl::set_font(FL_HELVETICA, " DejaVu Sans Condensed");
    Fl::background(212, 208, 200);
    FL_NORMAL_SIZE = kFontSize;
    Build();
    window_->show();
    // Returns once no window is shown, so an open controls window keeps the program running after
    // the main one is closed.
    Fl::run();
    delete controls_;
    delete window_;
    // 0 means that OK wrote setup.dat; closing the window any other way gives 1.
    return form_.Closed() ? 0 : 1;
}

} // namespace

int RunView(TForm1& form)
{
    View view(form);
    return view.Run();
}

} // namespace setup
