#pragma once

// The precompiled headers of the test targets that drive the processor or its editor: the framework's
// and the processor's and editor's own, whose classes over every parameter family take most of the
// time of a source that includes them.

#include <support/precompiled_framework.h>

#include <gui/editor.h>
#include <plugin/processor.h>
