/*
 * Holds the one shared set of grid texts, built on first use.
 */
#include "ui/grid/GridTypes.h"

namespace ui {

GridTexts& GridTexts::instance()
{
    static GridTexts texts;
    return texts;
}

} // namespace ui
