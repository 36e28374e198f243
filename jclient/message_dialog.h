// The message dialog (resource 132) through which a document opening tells
// the user of a problem.
#ifndef TREVALO_JCLIENT_MESSAGE_DIALOG_H_
#define TREVALO_JCLIENT_MESSAGE_DIALOG_H_

#include <cstdint>

#include "platform/resources.h"

namespace jclient {

// Shows the dialog with the caption and text of two string resources,
// modally, without owner, in front; returns when the user closed it. False
// when the dialog could not be made.
bool ShowMessageDialog(const platform::ResourceSource& resources, uint32_t caption_id,
                       uint32_t text_id);

}  // namespace jclient

#endif  // TREVALO_JCLIENT_MESSAGE_DIALOG_H_
