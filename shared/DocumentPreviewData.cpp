#include "shared/DocumentPreviewData.h"
