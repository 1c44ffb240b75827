#include "measurementblock.h"

int valueOffset(int valueIndex)
{
    // Values 1 to 13 start at block byte 6; byte 45 is unused, so 14 to 27 start at 46.
    int offset = block::kFirstValue + 3 * (valueIndex - 1);
    if (valueIndex >= 14)
        offset += 1;
    return offset;
}
