#pragma once

#include "widgets/TouchComboBox.h"

// A touch-safe combo box for self-checks that counts the times it was asked to open its popup
// and never opens one.
class PopupProbe : public touchScroll::ComboBox
{
public:
    void showPopup() override { ++popups; }

    int popups = 0;
};
