/*
 * Runs the crypt1 decryption task to completion and returns the payload.
 */
#include "crypt1_link.h"
#include "run_task.h"

YuxoCrypt1Payload VlessProfileCrypt1Access::decrypt(const QString& text)
{
    return TestSupport::runTask(VlessProfileImport::decryptYuxoCrypt1(text));
}
