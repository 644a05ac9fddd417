#include "crypt1_link.h"
#include "run_task.h"

YuxoCrypt1Payload VlessProfileCrypt1Access::decrypt(const QString& text)
{
    return TestSupport::runTask(VlessProfile::decryptYuxoCrypt1(text));
}
