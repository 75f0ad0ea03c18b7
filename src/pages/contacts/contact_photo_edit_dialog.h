#pragma once
// The contact photo dialog: the user picks a picture file, chooses a square part of it with the
// crop frame and saves that part as a 100 x 100 24-bit BMP in the current phone's contact photo
// folder; or deletes the contact's photo. The result goes to the parent window (the contact
// editor) as 18354 with an owned std::wstring: the new file's path, or empty for a deleted photo.
// Nothing is posted on close or cancel. The dialog never talks to the phone. Pictures are picked
// through the desktop services (Desktop()); photo names come from the wall clock. A picture file
// is decoded on a worker thread, which posts the result back to the window
// (ASYNC_UM_CONTACT_PICTURE_DECODED): the window stays responsive whatever the file holds, and
// only the latest choice is shown.
//
//     PopupDialogImplBase::ShowPopup(editorWindow, new ContactPhotoEditDialog(editorWindow, photoPath), true);

#include "platform/ui/picture_decoder.h"
#include "pages/contacts/rect_tracker_ext.h"
#include "shell/controls/kesto_base_popup_dialog.h"

#include <memory>
#include <string>

namespace kesto::pages {

using DuiLib::DecodedPicture;
using DuiLib::DecodePicture;

// What the decoding worker posts back.
struct DecodedPictureResult {
    unsigned serial = 0;
    std::wstring path;
    bool chosen = false;
    DecodedPicture picture;
};

class ContactPhotoEditDialog : public kesto::shell::KestoBasePopupDialog {
public:
    static constexpr int kPhotoSide = 100;

    // `initialPicture`: the contact's current photo file, empty when it has none.
    ContactPhotoEditDialog(DuiLib::HWND parent, std::wstring initialPicture);
    ~ContactPhotoEditDialog() override;

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"ContactPhotoEditDialog"; }
    DuiLib::LRESULT HandleMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam) override;
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    // A press in the crop view: true when the frame took it (the drag ran).
    virtual bool TrackCropRect(DuiLib::POINT pt);

    void ChoosePicture();
    void ShowInitialPicture();
    void DeletePhoto();
    void SavePhoto();

    // Read by tests and the screenshot.
    const CRectTrackerExt& Tracker() const { return tracker_; }
    bool IsPictureShown() const { return pictureShown_; }
    // A picture file is being decoded.
    bool IsOpeningPicture() const { return opening_; }
    DuiLib::RECT PictureRect() const { return pictureRect_; }
    int LastHit() const { return lastHit_; }

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"ContactPhotoEditDialog.xml"; }
    DuiLib::LRESULT HandleCustomMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam,
                                        DuiLib::BOOL& bHandled) override;

private:
    class CropViewPainter;

    // Starts decoding the file on a worker; `chosen`: picked with the upload button.
    void OpenPicture(const std::wstring& path, bool chosen);
    // The worker's result: laid out, or the notice when the file did not decode.
    void OnPictureDecoded(std::unique_ptr<DecodedPictureResult> result);
    void LayOutPicture(const DecodedPicture& picture);
    void RedrawPicture(const DecodedPicture& picture, const DuiLib::RECT& pictureRect);
    void DrawCropView();
    // The 100 x 100 photo: the crop as the big preview shows it, from its top-left corner.
    CairoSurfacePtr ComposePhoto() const;
    void ShowNotice(const wchar_t* text);
    void PostResult(const std::wstring& path);

    DuiLib::HWND parent_;
    std::wstring initialPicture_;
    std::wstring chosenFile_;
    bool pictureShown_ = false;
    bool opening_ = false;
    unsigned openSerial_ = 0;  // the latest decode started; older results are dropped
    DuiLib::CControlUI* previewEdit_ = nullptr;
    DuiLib::CControlUI* previewSmall_ = nullptr;
    DuiLib::CControlUI* previewBig_ = nullptr;
    CRectTrackerExt tracker_;
    int lastHit_ = kHitNothing;
    DuiLib::RECT pictureRect_{};
    std::unique_ptr<CropViewPainter> painter_;
};

}  // namespace kesto::pages
