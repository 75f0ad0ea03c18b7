// The reply reader of a private request. The input (after one byte of options) is what the phone
// sends on the connection before closing it. The reader must come back, and come back either
// with an error code or having handed on the replies it was waiting for.

#include <cstdint>
#include <string>

#include "connection/socket/request_connection.h"
#include "fuzz/canned_peer.h"
#include "fuzz/fuzz_input.h"

namespace {

using namespace kesto::connection;

// Takes replies; finished after `finishAfter` of them (never when 0).
class CountingHandler : public IProcessorHandler {
public:
    explicit CountingHandler(int finishAfter) : finishAfter_(finishAfter) {}
    void Process(int32_t, int32_t, int32_t, int32_t, std::string, const std::string&) override {
        if (++replies == finishAfter_) SetFinished(true);
    }
    int replies = 0;

private:
    int finishAfter_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kesto::fuzz::CannedPeer phone;
    kesto::fuzz::FuzzInput input(data, size);
    const uint8_t options = input.TakeByte();
    const bool skipFirst = options & 1;
    const bool stopAfterOne = options & 2;
    CountingHandler handler((options >> 2) & 3);

    LinkSettings settings;
    settings.maxFrameBytes = 64 * 1024;
    settings.requestIdleTimeout = std::chrono::milliseconds(5000);
    phone.Serve(input.TakeRest());
    {
        RequestConnection connection(settings, &handler);
        connection.ConnectSocket("127.0.0.1", phone.Port());
        connection.ReadResponse(handler, skipFirst, stopAfterOne);
    }
    phone.Finish();

    const bool waitedFor = handler.IsFinished() || (stopAfterOne && handler.replies == 1);
    if (handler.GetErrorCode() == ERR_NONE && !waitedFor)
        kesto::fuzz::Finding("the reader came back without an error and without the replies");
    if (handler.GetErrorCode() != ERR_NONE && waitedFor)
        kesto::fuzz::Finding("the reader reported an error after the replies it waited for");
    return 0;
}
