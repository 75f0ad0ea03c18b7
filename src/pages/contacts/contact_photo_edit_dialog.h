#pragma once
// The contact photo dialog: the user picks a picture file, chooses a square part of it with the
// crop frame and saves that part as a 100 x 100 24-bit BMP in the current phone's contact photo
// folder; or deletes the contact's photo. The result goes to the parent window (the contact
// editor) as 18354 with an owned std::wstring: the new file's path, or empty for a deleted photo.
// Nothing is posted on close or cancel. The dialog never talks to the phone. Pictures are picked
// through the desktop services (Desktop()); photo names come from the wall clock.
//
//     PopupDialogImplBase::ShowPopup(editorWindow, new ContactPhotoEditDialog(editorWindow, photoPath), true);

#include "pages/contacts/picture_decoder.h"
#include "pages/contacts/rect_tracker_ext.h"
#include "shell/controls/kesto_base_popup_dialog.h"

#include <memory>
#include <string>

namespace kesto::pages {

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
    DuiLib::RECT PictureRect() const { return pictureRect_; }
    int LastHit() const { return lastHit_; }

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"ContactPhotoEditDialog.xml"; }

private:
    class CropViewPainter;

    // Decodes and lays out the file; false (with the notice) when it does not decode.
    bool OpenPicture(const std::wstring& path);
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
    DuiLib::CControlUI* previewEdit_ = nullptr;
    DuiLib::CControlUI* previewSmall_ = nullptr;
    DuiLib::CControlUI* previewBig_ = nullptr;
    CRectTrackerExt tracker_;
    int lastHit_ = kHitNothing;
    DuiLib::RECT pictureRect_{};
    std::unique_ptr<CropViewPainter> painter_;
};

}  // namespace kesto::pages
