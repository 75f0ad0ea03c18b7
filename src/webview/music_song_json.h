#pragma once
// The song a music store page describes (argument 0 of "listen_music_message" and
// "buy_music_message"): {"songid", "size", "durl", "picurl", "songname", "singername", "lrc"},
// every member required and typed (texts, "size" a number).

#include <optional>
#include <string>
#include <vector>

#include "foundation/records/download_task_info.h"

namespace kesto::webview {

// Fills `task` (category "music", a new song record in its extra-information slot) from the song
// JSON (UTF-8). The song's address and its picture's may be empty, else they must be http or
// https addresses. The store's "songid" stays in the song record: the task keeps no identifier,
// so the download manager gives it a fresh one. False when the text is not such an object (the
// task may then hold some of the members).
bool ParseMusicInfo(const std::string& text, DownloadTaskInfo& task);

// The store's song IDs a page asks about ("downloaded_music_message": a JSON array of texts,
// UTF-8); members that are not texts are skipped. Nothing when the text is no such array.
std::optional<std::vector<std::string>> ParseSongIds(const std::string& text);
// The answer: the IDs (UTF-8) as a JSON array of texts.
std::string BuildSongIdsJson(const std::vector<std::string>& ids);

}  // namespace kesto::webview
