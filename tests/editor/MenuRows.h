#pragma once
// A popup menu read back as the rows a user sees: text, right-hand text, tick, enabled.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace mirra::test::menu
{
struct Row
{
    juce::String text, right;
    bool ticked = false, enabled = true, separator = false;

    bool operator== (const Row& o) const
    {
        return text == o.text && right == o.right && ticked == o.ticked && enabled == o.enabled && separator == o.separator;
    }
};

inline std::ostream& operator<< (std::ostream& os, const Row& r)
{
    return os << (r.separator ? "---" : r.text.toStdString()) << " | " << r.right << (r.ticked ? " [x]" : "")
              << (r.enabled ? "" : " (disabled)");
}

inline const Row sep { {}, {}, false, true, true };

// The menu's own rows; sub-menus are not entered.
inline std::vector<Row> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<Row> rows;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        rows.push_back (item.isSeparator ? sep : Row { item.text, item.shortcutKeyDescription, item.isTicked, item.isEnabled, false });
    }
    return rows;
}

inline juce::PopupMenu::Item itemNamed (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return it.getItem();
    return {};
}

// The item reached through the named rows: { "Unit", "Matched pair" }. An empty item when a
// row is missing.
inline juce::PopupMenu::Item itemAt (const juce::PopupMenu& menu, std::initializer_list<juce::String> path)
{
    juce::PopupMenu::Item item;
    const juce::PopupMenu* level = &menu;
    for (const auto& text : path)
    {
        if (level == nullptr)
            return {};
        item = itemNamed (*level, text);
        level = item.subMenu.get();
    }
    return item;
}

inline void expectRows (const std::vector<Row>& rows, const std::vector<Row>& expected, const std::string& what)
{
    ASSERT_EQ (rows.size(), expected.size()) << what;
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ (rows[i], expected[i]) << what << ", row " << i;
}
} // namespace mirra::test::menu
