// The system answers the imaging settings read at creation, kept apart from the graphics headers:
// the kernel's system-information header and the graphics layer's declare some of the same
// metric names.
#pragma once

namespace Internal {
// GetSystemMetrics of the compatibility layer.
int IESystemMetric(int index);
// The SM_ indices the settings read.
enum TIEMetric : int { ieCxEdge = 45, ieCyEdge = 46, ieCxBorder = 5, ieCyBorder = 6, ieCxVScroll = 2, ieCyHScroll = 3 };
// Whether the user-interface language is English (primary language 9).
bool IEUserLanguageIsEnglish();
} // namespace Internal
