/*
 * Finds the viewport by type among the editor's direct children, without searching deeper.
 */
#include "widgets/TextEditorViewport.h"

namespace lab::ui
{
juce::Viewport* textEditorViewport (juce::TextEditor& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* viewport = dynamic_cast<juce::Viewport*> (child))
            return viewport;
    return nullptr;
}
} // namespace lab::ui
