/*
 * Notes each processor given to the link with its channel, and takes them off again newest first.
 */
#include "pages/media/registered_processors.h"

#include "connection/socket/device_connection_manager.h"

namespace kesto::pages {

RegisteredProcessors::~RegisteredProcessors() { RemoveAll(); }

void RegisteredProcessors::RemoveAll() {
    for (auto it = added_.rbegin(); it != added_.rend(); ++it) link_.RemoveProcessor(it->first, it->second);
    // Emptied so that the destructor removes nothing twice after an earlier RemoveAll.
    added_.clear();
}

void RegisteredProcessors::AddProcessor(kesto::connection::ICommandProcessor* processor, const std::string& channel) {
    link_.AddProcessor(processor, channel);
    added_.emplace_back(processor, channel);
}

}  // namespace kesto::pages
