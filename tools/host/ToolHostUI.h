// The host's console commands that look at and act on a windowed tool's windows through the window
// library's test interface, so a scripted session (command line, "wait" between steps) can drive
// an editor as its user would. Each names the tool by its console command ("editStamps").
#pragma once

class zuToolHost;

// "uiDump <tool> [file]", "uiAnswer <tool> <ok|cancel|yes|no|number> [text]",
// "uiSetText <tool> <control> <text>", "uiChoose <tool> <control> <row text>",
// "uiClick <tool> <control> [button]", "uiCommand <tool> <command number>".
void ToolHostUI_Register(zuToolHost* host);
void ToolHostUI_Unregister();
