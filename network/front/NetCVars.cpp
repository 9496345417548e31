// The console variables of multiplayer networking.
#include "network/front/NetCVars.h"

#include "corelib/parse/CmdArgs.h"
#include "corelib/text/Str.h"

namespace {

// "<name> <value>" for every value of the variable's range.
void CompleteRange(const kyCmdArgs& args, argCompletionCallback_t callback, int low, int high) {
  // Both ends are inclusive: 0 to 3 offers four lines. If low were above high, nothing would be
  // offered.
  for (int i = low; i <= high; i++) {
    // Argument 0 is the command word being completed, so each candidate is a whole console line
    // such as "net_verbose 2", not just the number.
    callback(kyStr::FormatTemp("%s %d", args.Argv(0), i));
  }
}
// A completion callback receives no range, so each range needs its own wrapper. The bounds must
// match the limits of every variable that names the wrapper, or completion would offer values
// outside them.
void Complete0To2(const kyCmdArgs& a, argCompletionCallback_t c) { CompleteRange(a, c, 0, 2); }
void Complete0To3(const kyCmdArgs& a, argCompletionCallback_t c) { CompleteRange(a, c, 0, 3); }
void Complete0To10(const kyCmdArgs& a, argCompletionCallback_t c) { CompleteRange(a, c, 0, 10); }
void Complete1To10(const kyCmdArgs& a, argCompletionCallback_t c) { CompleteRange(a, c, 1, 10); }
void Complete0To60(const kyCmdArgs& a, argCompletionCallback_t c) { CompleteRange(a, c, 0, 60); }

// Short names so the flag lists below stay readable; being in the unnamed namespace, they cannot
// clash with other files.
constexpr int SYS = CVF_SYSTEM;
constexpr int NC = CVF_NOCHEAT;  // tested nowhere; kept for the flag listings
constexpr int RL = CVF_RL;

}  // namespace

// The two floats are the variable's limits and repeat the 0 and 3 of its completer. Change them
// together.
kyCVar net_verbose("net_verbose", "0", SYS | CVF_INTEGER | NC, "1 = verbose output, 2,3 = even more verbose output",
                   0.0f, 3.0f, Complete0To3);
// Read by kyAsyncServer::Spawn: while this is off, a spawn resets the variables flagged CVF_CHEAT.
// A boolean takes no limits, so the completer directly follows the description.
kyCVar net_allowCheats("net_allowCheats", "0", SYS | CVF_BOOL | CVF_NETWORKSYNC | RL, "Allow cheats in network game",
                       CompleteBooleanValue);
// Start-up "+set" lines still set it; forced sets (tests, tools) pass the guard.
kyCVar net_serverDedicated("net_serverDedicated", "0", SYS | CVF_INTEGER | CVF_SERVERINFO | NC | CVF_INIT,
                           "1 = text console dedicated server, 2 = graphical dedicated server", 0.0f, 2.0f, Complete0To2);
// kyAsyncServer::GetSnapshotDelay returns this value as it is. No limits are declared here, so
// code that divides or counts by it has to cope with 0 itself.
kyCVar net_serverSnapshotDelay("net_serverSnapshotDelay", "3", SYS | CVF_INTEGER | NC | RL,
                               "delay between snapshots in number of game frames");
// The default for a repeater behind a repeater is 1 frame against 3 for an ordinary client of one,
// so the relay link is refreshed three times as often and adds less delay down the chain.
kyCVar net_repeaterRelaySnapshotDelay("net_repeaterRelaySnapshotDelay", "1", SYS | CVF_INTEGER | NC,
                                      "delay between snapshots in number of game frames for repeaters connected to "
                                      "repeater server");
kyCVar net_repeaterSnapshotDelay("net_repeaterSnapshotDelay", "3", SYS | CVF_INTEGER | NC,
                                 "delay between snapshots in number of game frames for clients connected to repeater "
                                 "server");
// The cap kyServerClientBase::Init applies when its repeater argument is true; the next variable
// is the cap otherwise.
kyCVar net_serverMaxRepeaterRate("net_serverMaxRepeaterRate", "32000", SYS | CVF_INTEGER | NC | CVF_ARCHIVE,
                                 "maximum rate to a repeater client in bytes/sec");
// An upper bound, not a fixed rate. With 16000 here, a client that requests 10000 gets 10000,
// while one that requests 25000, or 0 for no preference, gets 16000.
kyCVar net_serverMaxClientRate("net_serverMaxClientRate", "16000", SYS | CVF_INTEGER | NC | CVF_ARCHIVE,
                               "maximum rate to a client in bytes/sec");
// The client's side of the same bargain: it can lower its rate below the server's cap but not
// raise it above.
kyCVar net_clientMaxRate("net_clientMaxRate", "16000", SYS | CVF_INTEGER | NC | CVF_ARCHIVE,
                         "maximum rate requested by client from server in bytes/sec");
// The range starts at 1, so relaying cannot be turned off through this variable, and the completer
// starts at 1 to match.
kyCVar net_serverMaxUsercmdRelay("net_serverMaxUsercmdRelay", "1", SYS | CVF_INTEGER | NC | RL,
                                 "maximum number of usercmds from other clients the server relays to a client", 1.0f,
                                 10.0f, Complete1To10);
// This and the two timeouts below are in seconds, whereas the prediction variables further down
// are in milliseconds.
kyCVar net_serverZombieTimeout("net_serverZombieTimeout", "5", SYS | CVF_INTEGER | NC | RL,
                               "disconnected client timeout in seconds");
kyCVar net_serverClientTimeout("net_serverClientTimeout", "40", SYS | CVF_INTEGER | NC | RL,
                               "client time out in seconds");
kyCVar net_clientServerTimeout("net_clientServerTimeout", "40", SYS | CVF_INTEGER | NC, "server time out in seconds");
// Client numbers start at 0, so the default of -1 matches no client.
kyCVar net_serverDrawClient("net_serverDrawClient", "-1", SYS | CVF_INTEGER,
                            "number of client for which to draw view on server");
kyCVar net_serverRemoteConsolePassword("net_serverRemoteConsolePassword", "", SYS | NC, "remote console password");
kyCVar net_clientPrediction("net_clientPrediction", "20", SYS | CVF_INTEGER | NC,
                            "additional client side prediction in milliseconds");
// An upper limit on how far ahead the client may run, here one second; net_clientPrediction is the
// extra amount added, 20 ms by default.
kyCVar net_clientMaxPrediction("net_clientMaxPrediction", "1000", SYS | CVF_INTEGER | NC,
                               "maximum number of milliseconds a client can predict ahead of server.");
// Resending trades bandwidth for tolerance of lost packets: 0 resends nothing, 10 is the most
// allowed.
kyCVar net_clientUsercmdBackup("net_clientUsercmdBackup", "0", SYS | CVF_INTEGER | NC, "number of usercmds to resend",
                               0.0f, 10.0f, Complete0To10);
// Modes 0 and 1 keep every usercmd and differ only in packing. When three game frames run at once,
// mode 2 sends the first one's command and mode 3 the last one's; the other two are not sent.
kyCVar net_clientSkipUsercmd("net_clientSkipUsercmd", "2", SYS | CVF_INTEGER | NC,
                             "skip ucmds generation -\n0: no skipping\n1: no skipping. when multiple game frames, send "
                             "single packet\n2: skip. when multiple game frames send only first\n3: skip. when multiple "
                             "game frames send only last");
// At the default of 100 ms an origin goes out about ten times a second. The limits allow 0 to
// 1000, and no completer is given for so wide a range.
kyCVar net_clientUseroriginTime("net_clientUseroriginTime", "100", SYS | CVF_INTEGER | CVF_ARCHIVE,
                                "milliseconds between sending userorigins to the repeater. ignored if net_LANServer "
                                "is on (userorigins are sent every frame)",
                                0.0f, 1000.0f);
kyCVar net_clientRemoteConsoleAddress("net_clientRemoteConsoleAddress", "localhost", SYS | NC,
                                      "remote console address");
kyCVar net_clientRemoteConsolePassword("net_clientRemoteConsolePassword", "", SYS | NC, "remote console password");
// An integer with three policies rather than a boolean, so test it against the exact value: "not
// zero" covers both asking and always downloading.
kyCVar net_clientDownload("net_clientDownload", "1", SYS | CVF_INTEGER | CVF_PROFILE,
                          "client pk4 downloads policy: 0 - never, 1 - ask, 2 - always (will still prompt for binary "
                          "code)");
kyCVar net_clientRepeaterAutoDownload("net_clientRepeaterAutoDownload", "0", SYS | CVF_BOOL | CVF_ARCHIVE,
                                      "whether the repeater should automatically download required content");
kyCVar net_LANServer("net_LANServer", "0", SYS | CVF_BOOL | NC | RL,
                     "config LAN games only - affects clients and servers", CompleteBooleanValue);
kyCVar net_LANForceAuth("net_LANForceAuth", "0", SYS | CVF_BOOL | NC | RL, "force authentication on LAN games",
                        CompleteBooleanValue);
// kyAsyncServer::ExecuteMapChange only tests this for being non-zero and does not count it down
// itself; its engineReloadDone flag is what stops a second reload for the same map change.
kyCVar net_serverReloadEngine("net_serverReloadEngine", "0", SYS | CVF_INTEGER | NC | RL,
                              "perform a full reload on next map restart (including flushing referenced pak files) - "
                              "decreased if > 0");
kyCVar net_serverAllowServerMod("net_serverAllowServerMod", "0", SYS | CVF_BOOL | NC | RL, "allow server-side mods",
                                CompleteBooleanValue);
kyCVar net_showAsyncStats("net_showAsyncStats", "0", SYS | CVF_BOOL | NC, "show async network stats",
                          CompleteBooleanValue);
kyCVar net_autoLANScan("net_autoLANScan", "0", SYS | CVF_INTEGER | NC, "automatically scan for LAN servers", 0.0f,
                       60.0f, Complete0To60);
kyCVar net_serverBalanceSnapshotTimes("net_serverBalanceSnapshotTimes", "1", SYS | CVF_BOOL | NC | RL,
                                      "balance snapshot times for a good repartition over game frames",
                                      CompleteBooleanValue);
// ExecuteMapChange hands this to the voice manager on each map change, so a new value is picked up
// there at the latest with the next map.
kyCVar net_serverSpeexQuality("net_serverSpeexQuality", "6", CVF_INTEGER | CVF_ARCHIVE, "speex quality level, 1 - 10",
                              1.0f, 10.0f);
kyCVar net_serverSpeexEnabled("net_serverSpeexEnabled", "1", CVF_BOOL | CVF_ARCHIVE, "enable/disable VoIP",
                              CompleteBooleanValue);
// The same value acts differently by role: at the default of 1 a client is asked first, while a
// server downloads without asking.
kyCVar net_updateAutoDownload("net_updateAutoDownload", "1", SYS | CVF_INTEGER | CVF_ARCHIVE,
                              "control auto download of game updates. 0: no, 1: prompt on client, auto download on "
                              "server 2: always auto download");
// Read together with net_updateAutoDownload: with both at 1, a server fetches the installer but
// does not run it.
kyCVar net_updateAutoExecute("net_updateAutoExecute", "1", SYS | CVF_INTEGER | CVF_ARCHIVE,
                             "execute the installer once downloaded. 0: no, 1: yes on client, not on server, 2: yes");
// The update server and the product page are the operator's to name: nothing is asked without them.
kyCVar net_updateServer("net_updateServer", "", SYS | CVF_ARCHIVE, "host name of the update server; empty: no update check");
// A fallback for failed name resolution only; net_updateServer remains the primary setting.
kyCVar net_updateServerIP("net_updateServerIP", "", SYS | CVF_ARCHIVE,
                          "IPv4 address of the update server when its host name does not resolve");
kyCVar net_updatePage("net_updatePage", "", SYS | CVF_ARCHIVE, "web page where updates can be reviewed");
// The value is the name of a key file, not the key text itself.
kyCVar net_updatePublicKey("net_updatePublicKey", "", SYS | CVF_ARCHIVE,
                           "PEM file of the Ed25519 public key that signs update installers; empty: never run one");
// Address and port share one string. This one is flagged CVF_ARCHIVE; the user name and password
// below are not.
kyCVar net_httpProxy("net_httpProxy", "", SYS | CVF_ARCHIVE,
                     "Use an http proxy to download game content from servers.  Use "
                     "http://proxy_address:proxy_port.  See net_httpProxyUser, net_httpProxyPassword, "
                     "net_httpProxyMode");
kyCVar net_httpProxyUser("net_httpProxyUser", "", SYS, "Username used with http proxy authentication");
kyCVar net_httpProxyPassword("net_httpProxyPassword", "", SYS, "Password used with http proxy authentication");
// In mode 1 the environment overwrites the proxy variables at launch, so values set by hand are
// dependable only in mode 2.
kyCVar net_httpProxyMode("net_httpProxyMode", "1", SYS | CVF_INTEGER | CVF_ARCHIVE,
                         "Proxy configuration mode, 0 - don't use a proxy, 1 - attempt to read from environment "
                         "(over-write cvar settings on launch), 2 - use cvar settings");
kyCVar net_httpUser("net_httpUser", "", SYS, "Username used with HTTP authentication to download server assets");
kyCVar net_httpPassword("net_httpPassword", "", SYS,
                        "Password used with HTTP authentication to download server assets");
kyCVar net_httpServerPort("net_httpServerPort", "", SYS | CVF_INTEGER | CVF_ARCHIVE,
                          "TCP Port for simple built-in HTTP server");
// 0 means unlimited, so lowering the value to 0 lifts the limit instead of stopping transfers.
kyCVar net_httpServerGlobalBW("net_httpServerGlobalBW", "0", SYS | CVF_INTEGER | CVF_ARCHIVE,
                              "Global bandwidth limit for built-in HTTP server (kilobytes/second, 0=inf)", 0.0f,
                              2000000.0f);
// Works beside the global limit: with 1000 there and 200 here, five players downloading at full
// speed use up the whole budget.
kyCVar net_httpServerPlayerBW("net_httpServerPlayerBW", "0", SYS | CVF_INTEGER | CVF_ARCHIVE,
                              "Per-player bandwidth limit for built-in HTTP server (kilobytes/second, 0=inf)", 0.0f,
                              2000000.0f);
kyCVar net_httpServerBaseURL("net_httpServerBaseURL", "", SYS | CVF_INIT, "");
// The private network whose addresses "connect" offers to complete: its first three numbers and the
// trailing point.
kyCVar net_lanAddressPrefix("net_lanAddressPrefix", "192.168.0.", SYS | CVF_ARCHIVE,
                            "address prefix the connect command offers for LAN servers");
