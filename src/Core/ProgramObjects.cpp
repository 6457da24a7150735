/*
 * Plain getter and setter pairs over four file-local pointers. Nothing here creates, owns or frees
 * the objects, and each getter returns nullptr until its setter has been called.
 */
#include "Core/ProgramObjects.h"

namespace {
TGpStructuredStorageEx* GConfigFile = nullptr;
TGpStructuredStorageEx* GStorageFile = nullptr;
TKTMonitors* GMonitors = nullptr;
TKeyboardShortCuts* GKeyboardShortCuts = nullptr;
} // namespace

TGpStructuredStorageEx* ConfigFile() { return GConfigFile; }
void SetConfigFile(TGpStructuredStorageEx* file) { GConfigFile = file; }
TGpStructuredStorageEx* StorageFile() { return GStorageFile; }
void SetStorageFile(TGpStructuredStorageEx* file) { GStorageFile = file; }
TKTMonitors* Monitors() { return GMonitors; }
void SetMonitors(TKTMonitors* monitors) { GMonitors = monitors; }
TKeyboardShortCuts* KeyboardShortCuts() { return GKeyboardShortCuts; }
void SetKeyboardShortCuts(TKeyboardShortCuts* shortCuts) { GKeyboardShortCuts = shortCuts; }
