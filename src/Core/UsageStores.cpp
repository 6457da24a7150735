/*
 * Keeps the two program-wide usage store pointers behind getter and setter pairs; setting one
 * replaces the pointer without freeing the old store.
 */
#include "Core/UsageStores.h"

namespace {
IUsageStore* GSongSelectAPI = nullptr;
IUsageStore* GVGMusikReporting = nullptr;
} // namespace

IUsageStore* SongSelectAPI() { return GSongSelectAPI; }
void SetSongSelectAPI(IUsageStore* store) { GSongSelectAPI = store; }
IUsageStore* VGMusikReporting() { return GVGMusikReporting; }
void SetVGMusikReporting(IUsageStore* store) { GVGMusikReporting = store; }
