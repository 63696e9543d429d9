#pragma once

// The progress window of the module's long runs (ShowProgress, StepProgress, ProgressRun). The
// window itself lives in the platform library, where the host's exports show it too; this unit
// keeps the module's name for it.
#include "ui/ProgressWindow.h"
