#pragma once

#include "devserver/database.h"

#include <QString>

namespace vantorel::devserver {

class Jwt;

// The database context of a channel's access token. Throws Error whose
// message is the refusal as a join reply states it ("InvalidJWTExpiration:
// Token has expired 12 seconds ago", "MalformedJWT: …"): the token must be one
// of this server's, unexpired, with "role" (a request role) and "exp".
RequestContext channelContext(const Jwt& jwt, const QString& token);

} // namespace vantorel::devserver
