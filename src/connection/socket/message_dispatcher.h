#pragma once
// The reply dispatcher of one named channel: two ordered lists of owned processors; a packet goes
// to the first processor of each list whose cmd, subcmd, mimetype and version all match it.

#include <list>
#include <mutex>

#include "connection/socket/command_processor.h"
#include "connection/socket/transport_frame.h"

namespace kesto::connection {

class IMessageDispatcher {
public:
    virtual ~IMessageDispatcher() = default;
    virtual void Dispatch(const KestoTransportPacket& packet) = 0;
    virtual bool Contains(ICommandProcessor* processor) = 0;
    virtual void ClearProcessors() = 0;
    virtual void AddProcessor(ICommandProcessor* processor) = 0;
    virtual void AddProcessorFirst(ICommandProcessor* processor) = 0;
    virtual void AppendProcessor(ICommandProcessor* processor) = 0;
    virtual void RemoveProcessor(ICommandProcessor* processor) = 0;
    virtual void AddSecondaryProcessor(ICommandProcessor* processor) = 0;
    virtual void ClearSecondaryProcessors() = 0;
};

class CMessageDispatcher : public IMessageDispatcher {
public:
    CMessageDispatcher() = default;
    ~CMessageDispatcher() override;
    CMessageDispatcher(const CMessageDispatcher&) = delete;
    CMessageDispatcher& operator=(const CMessageDispatcher&) = delete;

    void Dispatch(const KestoTransportPacket& packet) override;
    bool Contains(ICommandProcessor* processor) override;
    void ClearProcessors() override;
    void AddProcessor(ICommandProcessor* processor) override;
    void AddProcessorFirst(ICommandProcessor* processor) override;
    void AppendProcessor(ICommandProcessor* processor) override;
    void RemoveProcessor(ICommandProcessor* processor) override;
    void AddSecondaryProcessor(ICommandProcessor* processor) override;
    void ClearSecondaryProcessors() override;

    // Offers the packet to one processor; true when its four numbers match and it was called.
    static bool Deliver(const KestoTransportPacket& packet, ICommandProcessor& processor);

private:
    static void Clear(std::list<ICommandProcessor*>& list);
    std::mutex lock_;
    std::list<ICommandProcessor*> primary_;
    std::list<ICommandProcessor*> secondary_;
};

}  // namespace kesto::connection
