#include "l10n.h"
