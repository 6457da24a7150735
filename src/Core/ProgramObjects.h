// Where every layer finds the program-wide objects of the foundation that the program globals
// create at start-up: the two compound files, the monitor list and the shortcut table. The
// globals own them; these are only the registration points (nullptr before start-up and after
// shut-down). Main thread only.
#pragma once

class TGpStructuredStorageEx;
class TKTMonitors;
class TKeyboardShortCuts;

// "QVConfig.sfs4": holds the structured settings and the copyright template.
TGpStructuredStorageEx* ConfigFile();
void SetConfigFile(TGpStructuredStorageEx* file);
// "QVStorage.sfs4": holds the song editor's input histories.
TGpStructuredStorageEx* StorageFile();
void SetStorageFile(TGpStructuredStorageEx* file);
TKTMonitors* Monitors();
void SetMonitors(TKTMonitors* monitors);
TKeyboardShortCuts* KeyboardShortCuts();
void SetKeyboardShortCuts(TKeyboardShortCuts* shortCuts);
