/*
 * Defines the help text as one constant string, with no logic of its own.
 */
#include "gui/editor.h"

namespace qelm::editor {

// A raw string: line breaks, indentation and blank lines reach the reader as typed, and nothing
// inside it can be a code comment. The wording has to follow the code it describes. The three drag
// and drop entries match the modifier tests in on_fx_combobox_drop(), where no modifier swaps,
// Ctrl copies, and Ctrl with Alt swaps the mix controls too. The two buttons under ROUTING match
// the send band in resized(), which puts the difference button above the plain send. A change to
// either place needs a change here.
char const* const help_text = R"(v1.13.1

CONTROLS
--------

"LMB"= Left Mouse Button. "RMB"= Right Mouse Button.

-Double click a knob/slider: Set to default value.
-RMB on a knob/slider: Keyboard data entry.
-Ctrl + Dragging a knob/slider: Precise knob/slider adjustment.
-Mouse Wheel: Value modification (as regular dragging).
-Ctrl + Mouse Wheel: Precise value modification.
-RMB drag and drop on FX comboboxes: FX parameters Swap.
-Ctrl + RMB drag and drop on FX comboboxes: FX parameters Copy.
-Ctrl + Alt + RMB drag and drop on FX comboboxes: FX + Pan/Bal/MS parameters Swap.

ROUTING
--------

- Each channel except the last one has two buttons at the left of the volume
  fader. The top button sends the wet/dry difference to the right channel.
  The bottom button sends the output to the neighboring channel.
  This allows placing multiple channel strips in series. See the 'Mix: Channel
  Strip' preset.
- The Routing dropdown, at the left of the Global Gain slider, allows making
  subdivisions of N parallel channels placed in series. The '[x4] x 2'
  setting sets the instance as if it were two mixers of 4 channels in series.
  The '[x2] x 4' does the same but having 4 mixers of 2 channels in series.
  When using any of these modes, the outputs of any submixer have a routing
  matrix with the inputs at the submixer at its right side. Hence the input
  output buttons still need to be selected.

- Crossovers can be selected at the first channel. Crossovers have 'Send'
  knobs to route band to channels. (See the Linkwitz-Riley preset).

CREDITS
--------

This module is built on the JUCE framework and the Boost libraries, and it
uses the Rubber Band and SoundTouch libraries for two of its pitch shifters.
Their licences come with the system's packages, in
/usr/share/doc/<package>/copyright (juce-modules-source, libboost-dev,
librubberband2, libsoundtouch1). Several effects are ports of freely licensed
audio algorithms by other authors; each keeps the licence of its origin.
)";

} // namespace qelm::editor
