// Registration of the container controls: the splitter, the radio group, the scroll box, the
// frame and the page control with its tab sheets.
#pragma once

// Makes the classes known to the component streams (form resources find them by name).
void RegisterContainerClasses();
