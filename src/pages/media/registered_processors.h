#pragma once
// The reply processors a page registered with the phone link, removed (and deleted by the link)
// when the page goes, so that no reply reaches a page that is gone.

#include <string>
#include <utility>
#include <vector>

namespace kesto::connection {
class DeviceConnectionManager;
class ICommandProcessor;
}  // namespace kesto::connection

namespace kesto::pages {

class RegisteredProcessors {
public:
    explicit RegisteredProcessors(kesto::connection::DeviceConnectionManager& link) : link_(link) {}
    ~RegisteredProcessors();
    RegisteredProcessors(const RegisteredProcessors&) = delete;
    RegisteredProcessors& operator=(const RegisteredProcessors&) = delete;

    // Registers `processor` (the link owns it from now on) on `channel`; returns it.
    template <class Processor>
    Processor* Add(Processor* processor, const std::string& channel) {
        AddProcessor(processor, channel);
        return processor;
    }
    bool empty() const { return added_.empty(); }
    // Removes them all (the link deletes them once no reply is in their hands).
    void RemoveAll();

private:
    void AddProcessor(kesto::connection::ICommandProcessor* processor, const std::string& channel);

    kesto::connection::DeviceConnectionManager& link_;
    std::vector<std::pair<kesto::connection::ICommandProcessor*, std::string>> added_;
};

}  // namespace kesto::pages
