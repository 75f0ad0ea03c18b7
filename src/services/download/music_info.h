#pragma once
// The song record of the music pages; the download manager attaches an empty one to a song task.

#include "foundation/records/object_info.h"

namespace kesto::services {

class MusicInfo : public ObjectInfo {};

}  // namespace kesto::services
