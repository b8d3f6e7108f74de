#pragma once

// Style of the single-choice lookups: a plain pick list, or one with the search panel shown.
enum class pgStyle { pgSingle, pgWordSearch };
