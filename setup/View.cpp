/*
 * Puts the form on screen with FLTK and carries events between the two. Build makes one widget for
 * each entry of kControls, and every widget reports through OnWidget to Changed, which passes the
 * user's action to the form. Sync then copies the whole form state back to the widgets, since one
 * action may alter many controls. The form holds the true state, and what a widget shows is only a
 * copy of it. Build must run before Sync, which relies on a widget for each id.
 */
#include "setup/View.h"

#include "setup/Picture.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Slider.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <cmath>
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
        // The pixels are kept between draws and computed again only when the size differs from
        // that of the last picture; the zero start values force the first one.
        if (pixelsW_ != w() || pixelsH_ != h()) {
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
        // The border starts half a text height down (5 pixels for size 11), so that the caption
        // sits across the line.
        const int top = y() + kFontSize / 2;
        fl_draw_box(FL_ENGRAVED_FRAME, x(), top, w(), h() - (top - y()), FL_BACKGROUND_COLOR);
        fl_font(labelfont(), labelsize());
        const int textW = static_cast<int>(fl_width(label()) + 0.5);
        fl_color(FL_BACKGROUND_COLOR);
        // Erases the stretch of border behind the caption, with 2 pixels to spare on each side; it
        // must come after the frame and before the text.
        fl_rectf(x() + 6, y(), textW + 4, kFontSize + 2);
        fl_color(FL_FOREGROUND_COLOR);
        fl_draw(label(), x() + 8, y() + fl_height() - fl_descent());
    }
    // Takes no events. The controls seen inside the frame are its siblings in the window, not its
    // children.
    int handle(int) override { return 0; }
};

// A track bar: the slider above a row of tick marks, one per position.
class TrackBar : public Fl_Slider {
public:
    TrackBar(int x, int y, int w, int h) : Fl_Slider(FL_HOR_NICE_SLIDER, x, y, w, h, nullptr) {}
    void draw() override
    {
        const int barH = h() > 28 ? 21 : 17;
        fl_color(FL_BACKGROUND_COLOR);
        fl_rectf(x(), y(), w(), h());
        draw_box(box(), x(), y(), w(), barH, color());
        Fl_Slider::draw(x() + Fl::box_dx(box()), y() + Fl::box_dy(box()), w() - Fl::box_dw(box()),
                        barH - Fl::box_dh(box()));
        const int steps = static_cast<int>(maximum() - minimum());
        // The centre of the knob stops half a knob short of either end, so the ticks are inset by
        // the same amount. With 100 pixels inside the box and a slider size of 0.12 the knob is 12
        // wide, and 4 steps put ticks at 6, 28, 50, 72 and 94.
        const int knob = static_cast<int>(slider_size() * (w() - Fl::box_dw(box())) + 0.5);
        const int left = x() + Fl::box_dx(box()) + knob / 2;
        const int span = w() - Fl::box_dw(box()) - knob;
        fl_color(FL_FOREGROUND_COLOR);
        // The test on steps prevents a division by zero when minimum and maximum are equal.
        for (int i = 0; i <= steps && steps > 0; ++i) {
            const int tx = left + span * i / steps;
            fl_line(tx, y() + barH + 1, tx, y() + barH + 4);
        }
    }
};

class View {
public:
    explicit View(TForm1& form) : form_(form) {}
    int Run();

private:
    // An FLTK callback carries a single pointer, so this pairs the view with the control's id.
    struct Binding { View* view; ControlId id; };

    static void OnWidget(Fl_Widget* w, void* data);
    static void OnClose(Fl_Widget* w, void*);
    void Build();
    void Changed(Fl_Widget* w, ControlId id);
    void Sync();

    TForm1& form_;
    Fl_Double_Window* window_ = nullptr;
    Fl_Widget* widgets_[ControlCount] = {};
    // The caption pointers last given to the labels. They start null, so the first Sync sets every
    // label that has a caption.
    const char* shownCaption_[ControlCount] = {};
    // The widgets hold pointers into this array, so the view must stay at its address while the
    // window exists.
    Binding bindings_[ControlCount];
};

void View::Build()
{
    // A new window becomes FLTK's current group: widgets created from here until end() are added
    // to it without further calls.
    window_ = new Fl_Double_Window(form_.ClientWidth(), form_.ClientHeight(), kFormCaption);
    window_->iconlabel(kApplicationTitle);
    window_->xclass("torv-setup");
    window_->callback(OnClose, this);
    for (int i = 0; i < ControlCount; ++i) {
        const ControlDef& d = kControls[i];
        int x = d.left, y = d.top;
        // FLTK wants positions relative to the window. Only one level is resolved, so a group must
        // itself sit directly on the form.
        if (d.parent >= 0) {
            x += kControls[d.parent].left;
            y += kControls[d.parent].top;
        }
        Fl_Widget* w = nullptr;
        switch (d.kind) {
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
            // FLTK treats all radio buttons with the same parent as one set, and here that parent
            // is the window.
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
            // FLTK gives some characters in an item a meaning: a slash would open a submenu, and
            // the menu's indexes would no longer match the form's item indexes.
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
    window_->end();
    window_->resizable(nullptr);
    Sync();
}

void View::OnWidget(Fl_Widget* w, void* data)
{
    auto* b = static_cast<Binding*>(data);
    b->view->Changed(w, b->id);
}

// Hiding the last window ends Fl::run. Closed() is still false then, so Run returns 1.
void View::OnClose(Fl_Widget* w, void*)
{
    w->hide();                                      // closing without OK writes nothing
}

void View::Changed(Fl_Widget* w, ControlId id)
{
    // The widget has already changed itself when this runs, so check boxes, lists and sliders pass
    // on their new value, while radios and the button only need the click.
    switch (kControls[id].kind) {
    case Kind::Check: form_.UserCheck(id, static_cast<Fl_Button*>(w)->value() != 0); break;
    case Kind::Radio:
    case Kind::Button: form_.UserClick(id); break;
    case Kind::Combo: form_.UserSelect(id, static_cast<Fl_Choice*>(w)->value()); break;
    case Kind::TrackBar:
        form_.UserMove(id, static_cast<int>(std::lround(static_cast<Fl_Slider*>(w)->value())));
        break;
    default: break;
    }
    // The alert waits for the user. If the form is not closed afterwards, the dialog stays open
    // for another try.
    if (form_.Error()) fl_alert("%s", form_.Error());
    if (form_.Closed()) {
        window_->hide();
        return;
    }
    Sync();
}

// Setting a value from code does not run FLTK's callbacks, so this cannot lead back into Changed.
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
            // A negative index means no item is chosen in the form; the list then keeps what it
            // shows.
            if (form_.ItemIndex(id) >= 0 && form_.ItemIndex(id) != c->value()) c->value(form_.ItemIndex(id));
            break;
        }
        case Kind::TrackBar: static_cast<Fl_Slider*>(w)->value(form_.Position(id)); break;
        case Kind::Label:
            // Compares pointers, not text, so a new text is noticed only when the form hands out a
            // different pointer. FLTK keeps that pointer without copying, so the string has to
            // outlive its use.
            if (shownCaption_[i] != form_.Caption(id)) {
                w->label(form_.Caption(id));
                shownCaption_[i] = form_.Caption(id);
                // The label has no box of its own, so the window must repaint the area or the new
                // text would be drawn over the old.
                window_->damage(FL_DAMAGE_ALL, w->x(), w->y(), w->w(), w->h());
            }
            break;
        case Kind::Image:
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
    // The leading space is FLTK's mark for the plain face. Font, colours and size are set before
    // Build so that every widget starts with them.
    Fl::set_font(FL_HELVETICA, " DejaVu Sans Condensed");
    Fl::background(212, 208, 200);
    FL_NORMAL_SIZE = kFontSize;
    Build();
    window_->show();
    Fl::run();
    // Deleting the window deletes its widgets as well.
    delete window_;
    return form_.Closed() ? 0 : 1;
}

} // namespace

int RunView(TForm1& form)
{
    View view(form);
    return view.Run();
}

} // namespace setup
