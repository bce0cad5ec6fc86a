#pragma once

#include "widgets/TouchTextEditor.h"

// A touch-safe text editor for self-checks that counts its focus requests and never takes the
// keyboard focus, so every later press is still a press on an unfocused editor.
class TextEditorProbe : public touchScroll::TextEditor
{
public:
    void requestFocus() override { ++focusRequests; }

    int focusRequests = 0;
};
