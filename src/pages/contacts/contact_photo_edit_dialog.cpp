// The contact photo dialog: choosing, showing, cropping, saving and deleting the photo.
#include "pages/contacts/contact_photo_edit_dialog.h"

#include "connection/adb/adb_device.h"
#include "connection/bus/window_message_ids.h"
#include "foundation/folders/app_folders.h"
#include "pages/contacts/bmp24.h"
#include "pages/contacts/photo_file.h"
#include "pages/contacts/photo_layout.h"
#include "platform/desktop/desktop_services.h"
#include "platform/os/threads.h"
#include "platform/os/wall_clock.h"
#include "shell/app/post_helpers.h"
#include "shell/app/ui_poster.h"
#include "shell/controls/popup_dialog.h"

#include <gdk/gdk.h>

#include <algorithm>

namespace kesto::pages {

using DuiLib::POINT;
using DuiLib::RECT;

namespace {

// Lets the user frame a square of a picture and posts the parent window a path, empty when the
// photo is to be deleted. A picture enters either as the constructor's path or from the file
// picker; both go through OpenPicture to a worker thread, and the result comes back as a window
// message to OnPictureDecoded, which lays it out on the UI thread. From then on the tracker holds
// the bitmaps and rectangles that painting, dragging and saving share, and pictureShown_ guards
// their use. InitWindow has to find the preview controls first, because the edit preview's size
// goes into the decode.
constexpr unsigned kCropStyle = kSolidLine | kHatchedBorder | kResizeInside;
constexpr const wchar_t* kShowInitialPicture = L"showinitialpicture";
constexpr const wchar_t* kCannotOpenPicture = L"无法打开该图片";
constexpr const wchar_t* kCannotSavePhoto = L"头像保存失败，请重试";
constexpr const wchar_t* kAskDeletePhoto = L"是否删除该联系人头像？";
constexpr const wchar_t* kPictureFilter = L"image(*.jpg,*.bmp,*.png)|*.jpg;*.bmp;*.png||";

}  // namespace

// Paints the crop view over the controls whenever the window paints.
class ContactPhotoEditDialog::CropViewPainter : public DuiLib::CControlUI {
public:
    explicit CropViewPainter(const ContactPhotoEditDialog& dialog) : dialog_(dialog) {}
    void DoPostPaint(DuiLib::HDC dc, const RECT&) override {
        // The tracker is read at paint time, so a moved crop frame shows at the next repaint
        // without the painter being told.
        if (dialog_.pictureShown_) dialog_.tracker_.Draw(dc);
    }

private:
    const ContactPhotoEditDialog& dialog_;
};

// The painter merely stores the reference to the dialog here and reads nothing through it until
// the window paints.
ContactPhotoEditDialog::ContactPhotoEditDialog(DuiLib::HWND parent, std::wstring initialPicture)
    : parent_(parent), initialPicture_(std::move(initialPicture)), painter_(std::make_unique<CropViewPainter>(*this)) {
    tracker_.m_nStyle = kCropStyle;
}

// The paint manager holds a raw pointer to the painter since InitWindow, so it must let go before
// painter_ is destroyed with the other members.
ContactPhotoEditDialog::~ContactPhotoEditDialog() { m_PaintManager.RemovePostPaint(painter_.get()); }

void ContactPhotoEditDialog::InitWindow() {
    previewEdit_ = m_PaintManager.FindControl(L"preview_edit");
    previewSmall_ = m_PaintManager.FindControl(L"preview_small");
    previewBig_ = m_PaintManager.FindControl(L"preview_big");
    // A skin may lack a preview: the null is skipped here and stands for an empty rectangle later.
    // Without the edit preview, though, no picture can be laid out.
    for (DuiLib::CControlUI* c : {previewEdit_, previewSmall_, previewBig_})
        if (c) c->SetEnabled(false);
    m_PaintManager.AddPostPaint(painter_.get());
}

void ContactPhotoEditDialog::Notify(DuiLib::TNotifyUI& msg) {
    if (msg.sType == DuiLib::DUI_MSGTYPE_WINDOWINIT) {
        // Decoding (and a notice) waits until the first paint has finished.
        if (!initialPicture_.empty()) m_PaintManager.SendNotify(msg.pSender, kShowInitialPicture, 0, 0, true);
        return;
    }
    if (msg.sType == kShowInitialPicture) {
        tracker_.DetachBitmaps();
        ShowInitialPicture();
        return;
    }
    if (msg.sType != DuiLib::DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const DuiLib::CDuiString name = msg.pSender->GetName();
    if (name == L"ok_button") SavePhoto();
    else if (name == L"close_button" || name == L"cancel_button") Close(1);
    else if (name == L"upload_button") ChoosePicture();
    else if (name == L"reset_button") DeletePhoto();
}

DuiLib::LRESULT ContactPhotoEditDialog::HandleMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam) {
    // Before a picture is laid out the tracker has no rectangles to test against. A press the
    // frame takes ends here, while moves and missed presses still go on to the base class.
    if (pictureShown_ && (uMsg == DuiLib::WM_LBUTTONDOWN || uMsg == DuiLib::WM_MOUSEMOVE)) {
        const POINT pt{DuiLib::GET_X_LPARAM(lParam), DuiLib::GET_Y_LPARAM(lParam)};
        if (uMsg == DuiLib::WM_LBUTTONDOWN && TrackCropRect(pt)) return 0;
        if (uMsg == DuiLib::WM_MOUSEMOVE) {
            lastHit_ = tracker_.HitTest(pt);
            // When the tracker sets no cursor the arrow is put back, or a cursor set over the
            // frame would linger outside it.
            if (!tracker_.SetCursor(m_hWnd, DuiLib::HTCLIENT, pt)) DuiLib::SetWindowCursor(m_hWnd, DuiLib::UICURSOR_ARROW);
        }
    }
    return KestoBasePopupDialog::HandleMessage(uMsg, wParam, lParam);
}

bool ContactPhotoEditDialog::TrackCropRect(POINT pt) {
    lastHit_ = tracker_.HitTest(pt);
    // A negative hit is a miss; the press then gets the base class's normal handling.
    if (lastHit_ < 0) return false;
    DrawCropView();
    tracker_.Track(m_hWnd, pt, true);
    // The drag has already run, so this repaint shows the frame where it ended.
    DrawCropView();
    return true;
}

void ContactPhotoEditDialog::ChoosePicture() {
    kesto::platform::OpenFileRequest request;
    request.filters = kPictureFilter;
    const std::vector<std::wstring> picked = kesto::platform::Desktop().OpenFiles(m_hWnd, request);
    // An empty answer leaves the current picture, its crop and the serial as they were.
    if (picked.empty()) return;
    OpenPicture(picked.front(), true);
}

void ContactPhotoEditDialog::ShowInitialPicture() {
    if (!initialPicture_.empty()) OpenPicture(initialPicture_, false);
}

void ContactPhotoEditDialog::OpenPicture(const std::wstring& path, bool chosen) {
    // The size is read on the UI thread, which owns the controls; the worker gets only two
    // numbers.
    const RECT e = previewEdit_ ? previewEdit_->GetPos() : RECT{};
    opening_ = true;
    // Each start outdates the ones before it. If a second file is picked while serial 1 decodes,
    // openSerial_ becomes 2 and the result carrying 1 is dropped when it arrives.
    const unsigned serial = ++openSerial_;
    // The worker holds copies only; a result for a closed window is dropped with its message.
    kesto::platform::StartLooseThread([window = m_hWnd, serial, path, chosen, width = e.right - e.left,
                                       height = e.bottom - e.top] {
        auto result = std::make_unique<DecodedPictureResult>();
        result->serial = serial;
        result->path = path;
        result->chosen = chosen;
        // A picture the user chose here, or the contact's photo from the phone.
        const DuiLib::ImageLimits& limits = chosen ? DuiLib::kChosenPictureLimits : DuiLib::kPhotoLimits;
        result->picture = DecodePicture(path, width, height, limits);
        // The message owns the result from here on; HandleCustomMessage takes it back into a
        // unique_ptr.
        kesto::shell::PostToUiWindow(window, ASYNC_UM_CONTACT_PICTURE_DECODED, 0, std::move(result));
    });
}

DuiLib::LRESULT ContactPhotoEditDialog::HandleCustomMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam,
                                                           DuiLib::LPARAM lParam, DuiLib::BOOL& bHandled) {
    if (uMsg == ASYNC_UM_CONTACT_PICTURE_DECODED) {
        bHandled = TRUE;
        OnPictureDecoded(DuiLib::TakePayload<DecodedPictureResult>(lParam));
        return 0;
    }
    return KestoBasePopupDialog::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

void ContactPhotoEditDialog::OnPictureDecoded(std::unique_ptr<DecodedPictureResult> result) {
    if (!result || result->serial != openSerial_) return;  // a later choice is on its way
    // Cleared only after the serial check, since an outdated result means the newer decode is
    // still running.
    opening_ = false;
    const RECT e = previewEdit_ ? previewEdit_->GetPos() : RECT{};
    // A failed decode changes nothing in the tracker, so a picture chosen earlier stays on screen
    // and can still be saved.
    if (!result->picture.pixels || e.right <= e.left || e.bottom <= e.top) {
        ShowNotice(kCannotOpenPicture);
        return;
    }
    if (result->chosen) chosenFile_ = result->path;
    tracker_.DetachBitmaps();
    LayOutPicture(result->picture);
}

void ContactPhotoEditDialog::LayOutPicture(const DecodedPicture& picture) {
    const RECT e = previewEdit_->GetPos();
    pictureRect_ = FitPicture(e, picture.width, picture.height);
    // The starting frame depends on the edit area alone, not on the picture's shape.
    tracker_.m_rect = CenteredCropSquare(e);
    tracker_.m_rectEdit = e;
    tracker_.m_rectSmall = previewSmall_ ? previewSmall_->GetPos() : RECT{};
    tracker_.m_rectBig = previewBig_ ? previewBig_->GetPos() : RECT{};
    // The limit is the shorter side of the edit area: an area of 300 x 240 gives 240, the largest
    // square that fits in it.
    tracker_.m_nMaxSide = std::min(e.right - e.left, e.bottom - e.top);
    pictureShown_ = true;
    RedrawPicture(picture, pictureRect_);
    DrawCropView();
}

// Builds a bitmap of the edit area's size with the scaled picture in place, plus its dimmed twin,
// so that later repaints need not scale the picture again.
void ContactPhotoEditDialog::RedrawPicture(const DecodedPicture& picture, const RECT& pictureRect) {
    const RECT e = tracker_.m_rectEdit;
    CairoSurfacePtr bright = NewRgbSurface(e.right - e.left, e.bottom - e.top);
    cairo_t* cr = cairo_create(bright.get());
    // Whatever part of the edit area the picture does not cover stays black.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    const int pw = gdk_pixbuf_get_width(picture.pixels.get()), ph = gdk_pixbuf_get_height(picture.pixels.get());
    // The shift comes before the scaling so that it counts in screen pixels: with the edit area at
    // 20 and the picture at 50, drawing starts at 30. A 400 pixel wide picture shown 200 wide is
    // then scaled by 0.5.
    cairo_translate(cr, pictureRect.left - e.left, pictureRect.top - e.top);
    cairo_scale(cr, static_cast<double>(pictureRect.right - pictureRect.left) / pw,
                static_cast<double>(pictureRect.bottom - pictureRect.top) / ph);
    gdk_cairo_set_source_pixbuf(cr, picture.pixels.get(), 0, 0);  // premultiplied: transparent shows black
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
    // Repeating the border pixels keeps the filter from blending the picture's edges with the
    // transparency outside it.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, pw, ph);
    cairo_fill(cr);
    cairo_destroy(cr);
    // The dimmed copy has to be made first, because the next line moves the bright surface into
    // the tracker.
    tracker_.SetDimmedBitmap(DimmedCopy(bright.get()));
    tracker_.SetPreviewBitmap(std::move(bright));
    // Ties pixel 0,0 of the bitmaps to the edit area's corner, as the tracker's rectangles are in
    // window coordinates.
    tracker_.SetBitmapOrigin(e.left, e.top);
}

void ContactPhotoEditDialog::DrawCropView() { DuiLib::InvalidateRect(m_hWnd, nullptr); }

CairoSurfacePtr ContactPhotoEditDialog::ComposePhoto() const {
    CairoSurfacePtr photo = NewRgbSurface(kPhotoSide, kPhotoSide);
    cairo_t* cr = cairo_create(photo.get());
    // Moves the big preview's corner to 0,0. With that preview at 320,40 the window point 330,50
    // lands on photo pixel 10,10, and anything beyond 100 pixels is cut off.
    cairo_translate(cr, -tracker_.m_rectBig.left, -tracker_.m_rectBig.top);
    tracker_.DrawCrop(cr, tracker_.m_rectBig);
    cairo_destroy(cr);
    return photo;
}

void ContactPhotoEditDialog::SavePhoto() {
    // With no picture there is nothing to save, so OK acts like cancel and posts nothing.
    if (!pictureShown_) {
        Close(1);
        return;
    }
    const std::wstring folder =
        GetDeviceContactPhotoFolder(kesto::connection::AdbDeviceList::getInstance().getCurrentSerial());
    const CairoSurfacePtr photo = ComposePhoto();
    const auto path = WriteNewPhotoFile(folder, PhotoFileName(kesto::platform::WallClockNow()), EncodeBmp24(photo.get()));
    // The dialog stays open after a failed write, so the crop is kept for another try.
    if (!path) {
        ShowNotice(kCannotSavePhoto);
        return;
    }
    PostResult(*path);
    Close(1);
}

void ContactPhotoEditDialog::DeletePhoto() {
    // Starting at 1 makes refusal the default: only a popup that writes 0 leads to deletion.
    int answer = 1;
    PopupDialogImplBase::ShowPopup(m_hWnd, new kesto::shell::PopupDialog(&answer, kAskDeletePhoto,
                                                                         kesto::shell::PopupDialog::kQuestion), true);
    if (answer != 0) return;
    // No file is removed here; the empty path just tells the parent that the photo is to go.
    PostResult(std::wstring());
    Close(1);
}

void ContactPhotoEditDialog::ShowNotice(const wchar_t* text) {
    int answer = 1;
    PopupDialogImplBase::ShowPopup(m_hWnd, new kesto::shell::PopupDialog(&answer, text, kesto::shell::PopupDialog::kNotice),
                                   true);
}

void ContactPhotoEditDialog::PostResult(const std::wstring& path) {
    // The path travels in a string of its own, which the message owns, so it does not depend on
    // this dialog, which closes right afterwards.
    kesto::shell::PostToWindow(static_cast<kesto::shell::WindowHandle>(parent_), ASYNC_UM_CONTACT_PHOTO_EDITED, 0,
                               std::make_unique<std::wstring>(path));
}

}  // namespace kesto::pages
