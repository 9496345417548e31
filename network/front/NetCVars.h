// The console variables of multiplayer networking, read by the client, the server and the front.
#pragma once

#include "corelib/host/CVar.h"

// Gives other code access to the networking variables, whose single definitions, with default,
// flags, limits and completer, are in NetCVars.cpp in the same order. A new variable needs a line
// in both places: without the definition, code that uses it fails to link. The variables are
// objects built during static initialisation, and C++ sets no order for that between source files,
// so a constructor of a global object elsewhere must not read them.
extern kyCVar net_verbose;
extern kyCVar net_allowCheats;
extern kyCVar net_serverDedicated;
extern kyCVar net_serverSnapshotDelay;
extern kyCVar net_repeaterRelaySnapshotDelay;
extern kyCVar net_repeaterSnapshotDelay;
extern kyCVar net_serverMaxRepeaterRate;
extern kyCVar net_serverMaxClientRate;
extern kyCVar net_clientMaxRate;
extern kyCVar net_serverMaxUsercmdRelay;
extern kyCVar net_serverZombieTimeout;
extern kyCVar net_serverClientTimeout;
extern kyCVar net_clientServerTimeout;
extern kyCVar net_serverDrawClient;
// The server's password; net_clientRemoteConsolePassword below is a separate variable for the
// client's side.
extern kyCVar net_serverRemoteConsolePassword;
extern kyCVar net_clientPrediction;
extern kyCVar net_clientMaxPrediction;
extern kyCVar net_clientUsercmdBackup;
extern kyCVar net_clientSkipUsercmd;
extern kyCVar net_clientUseroriginTime;
extern kyCVar net_clientRemoteConsoleAddress;
extern kyCVar net_clientRemoteConsolePassword;
extern kyCVar net_clientDownload;
extern kyCVar net_clientRepeaterAutoDownload;
extern kyCVar net_LANServer;
extern kyCVar net_LANForceAuth;
extern kyCVar net_serverReloadEngine;
extern kyCVar net_serverAllowServerMod;
extern kyCVar net_showAsyncStats;
extern kyCVar net_autoLANScan;
extern kyCVar net_serverBalanceSnapshotTimes;
extern kyCVar net_serverSpeexQuality;
extern kyCVar net_serverSpeexEnabled;
extern kyCVar net_updateAutoDownload;
extern kyCVar net_updateAutoExecute;
extern kyCVar net_updateServer;
extern kyCVar net_updateServerIP;
extern kyCVar net_updatePage;
extern kyCVar net_updatePublicKey;
extern kyCVar net_httpProxy;
extern kyCVar net_httpProxyUser;
extern kyCVar net_httpProxyPassword;
extern kyCVar net_httpProxyMode;
extern kyCVar net_httpUser;
extern kyCVar net_httpPassword;
extern kyCVar net_httpServerPort;
extern kyCVar net_httpServerGlobalBW;
extern kyCVar net_httpServerPlayerBW;
extern kyCVar net_httpServerBaseURL;
extern kyCVar net_lanAddressPrefix;
