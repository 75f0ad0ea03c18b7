/*
 * Chains the push threads: each holds the one before it and joins it first, so joining the newest
 * waits for them all.
 */
#include "pages/downloads/downloaded_music_push.h"

#include <memory>

namespace kesto::pages {

SongPushes::~SongPushes() { Stop(); }

void SongPushes::Start(std::function<void()> job) {
    auto previous = std::make_shared<boost::thread>(std::move(current_));
    if (previous->joinable()) previous->interrupt();
    current_ = boost::thread([previous, job = std::move(job)] {
        if (previous->joinable()) {
            // join is an interruption point: with pushes A, B and C, C's interrupt would otherwise
            // end B's wait, and C could overlap A.
            boost::this_thread::disable_interruption waiting;
            previous->join();
        }
        job();
    });
}

void SongPushes::Interrupt() {
    if (current_.joinable()) current_.interrupt();
}

void SongPushes::Stop() {
    if (!current_.joinable()) return;
    current_.interrupt();
    current_.join();
}

}  // namespace kesto::pages
