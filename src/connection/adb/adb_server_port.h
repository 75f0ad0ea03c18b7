#pragma once
// The TCP port of the local adb server. A setting: 5037 unless ANDROID_ADB_SERVER_PORT names
// another one at start-up or the program sets it. The host-protocol client connects to it and the
// adb tool is always started with "-P <port>", so the two never disagree.

namespace kesto::connection {

inline constexpr int kDefaultAdbServerPort = 5037;

int AdbServerPort();
void SetAdbServerPort(int port);

}  // namespace kesto::connection
