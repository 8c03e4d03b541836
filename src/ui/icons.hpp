#pragma once
// Line icons drawn inline (24-unit grid, stroke in the current text colour),
// so they follow the palette and need no extra requests. Shapes after the
// Lucide icon set (ISC licence).
#include "ui/html.hpp"

#include <string_view>

namespace sl::ui {

enum class Icon {
    Search, Settings, Globe, Users, Calendar, MapPin, Mail, Tag, Target, Receipt, Plus, Close, Trash,
    Enlarge, Shrink, ArrowUp, Shield, Sparkles, ChevronDown, Download, Upload, UserPlus, Key, Check, Alert, Info,
};

// Writes <svg class="icon {extraClass}" aria-hidden="true">…</svg>.
void icon(Html& h, Icon which, std::string_view extraClass = {});

// The same frame around shapes of a feature's own icon set. `shapes` must be
// constant markup of the caller (it goes in unescaped).
void iconFrame(Html& h, std::string_view shapes, std::string_view extraClass = {});

}  // namespace sl::ui
