// The adb client's reading of the adb server's replies: statuses, FAIL texts, length-prefixed
// host replies, shell output and the device list. The first byte chooses the operation; the rest
// is everything the server sends before closing the connection.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "connection/adb/adb_client.h"
#include "connection/adb/adb_server_port.h"
#include "fuzz/canned_peer.h"
#include "fuzz/fuzz_input.h"

namespace {

using namespace kesto::connection;

// One operation on a fresh client; false when its result contradicts its code.
using Operation = std::function<bool(CAdb& adb)>;

const std::vector<Operation>& Operations() {
    static const std::vector<Operation> operations = {
        [](CAdb& adb) {
            int code = -1;
            const std::wstring reply = adb.QueryDevices(code);
            ParseAdbDeviceList(reply);
            return code == kAdbOk || reply.empty();
        },
        [](CAdb& adb) {
            int code = -1;
            adb.ExecuteShellCommand(L"getprop ro.product.model", code);
            return true;
        },
        [](CAdb& adb) {
            int code = -1;
            return !adb.Forward(27000, 26187, code) || code == kAdbOk;
        },
        [](CAdb& adb) {
            int code = -1;
            adb.IsPackageInstalled(L"com.example.app", code);
            return true;
        },
    };
    return operations;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kesto::fuzz::CannedPeer server;
    SetAdbServerPort(server.Port());
    kesto::fuzz::FuzzInput input(data, size);
    const Operation& operation = input.Choose(Operations());
    server.Serve(input.TakeRest());
    CAdb adb(L"0123456789ABCDEF");
    const bool consistent = operation(adb);
    server.Finish();
    if (!consistent) kesto::fuzz::Finding("an adb operation's result contradicts its code");
    return 0;
}
