#pragma once
// Everything of the language machinery in one include.
#include "i18n/collation.hpp"
#include "i18n/date_format.hpp"
#include "i18n/fixed_lists.hpp"
#include "i18n/languages.hpp"
#include "i18n/number_format.hpp"
#include "i18n/placeholders.hpp"
#include "i18n/texts.hpp"
