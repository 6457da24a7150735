/*
 * Registers the splitter, radio group, scroll box, frame, page control and tab sheet classes with
 * the class registry in one call.
 */
#include "Compat/Controls/ContainerControls.h"

#include "Compat/Controls/Frames.h"
#include "Compat/Controls/PageControl.h"
#include "Compat/Controls/RadioGroup.h"
#include "Compat/Controls/ScrollBox.h"
#include "Compat/Controls/Splitter.h"

void RegisterContainerClasses()
{
    RegisterClass<TSplitter>();
    RegisterClass<TRadioGroup>();
    RegisterClass<TScrollBox>();
    RegisterClass<TFrame>();
    RegisterClass<TPageControl>();
    RegisterClass<TTabSheet>();
}
