#pragma once
// One song handed from the music centre to its play and album-picture workers. The workers' answers
// carry the request back, and the centre acts only when its number is still the latest.

#include <cstdint>
#include <string>

namespace kesto::connection {

class MusicPlayRequest {
public:
    MusicPlayRequest(std::string url, std::wstring title, std::wstring singer, std::string pictureUrl,
                     std::wstring songName, std::wstring pictureName);

    int32_t GetNumber() const { return number_; }
    void SetNumber(int32_t number) { number_ = number; }
    // The address the player opens (ANSI text).
    const std::string& GetUrl() const { return url_; }
    const std::wstring& GetTitle() const { return title_; }
    // Empty when the song has no singer.
    const std::wstring& GetSinger() const { return singer_; }
    const std::string& GetPictureUrl() const { return pictureUrl_; }
    const std::wstring& GetSongName() const { return songName_; }
    const std::wstring& GetPictureName() const { return pictureName_; }
    // Empty until the picture worker has stored the album picture.
    const std::wstring& GetPictureFile() const { return pictureFile_; }
    void SetPictureFile(std::wstring path) { pictureFile_ = std::move(path); }

    // Where the album picture is stored in `albumFolder`: named after pictureName, or songName when
    // pictureName is empty, with ".jpeg", made one safe file name.
    std::wstring PictureFileIn(const std::wstring& albumFolder) const;

private:
    int32_t number_ = 0;
    std::string url_;
    std::wstring title_;
    std::wstring singer_;
    std::string pictureUrl_;
    std::wstring songName_;
    std::wstring pictureName_;
    std::wstring pictureFile_;
};

}  // namespace kesto::connection
