#pragma once
// The TCP port of the local adb server. A setting: 5037 unless ANDROID_ADB_SERVER_PORT names
// another one at start-up, or else the program folder's "adb_server.ini" does ([Adb] ServerPort:
// the demo's folder names its private server there, so that a program of that folder started from
// the desktop, without the variable, reaches it), or the program sets it. The host-protocol client
// connects to it and the adb tool is always started with "-P <port>", so the two never disagree.

namespace kesto::connection {

inline constexpr int kDefaultAdbServerPort = 5037;

int AdbServerPort();
// The port the variable, the program folder's setting or the default give now (AdbServerPort
// starts from it).
int ConfiguredAdbServerPort();
void SetAdbServerPort(int port);

}  // namespace kesto::connection
