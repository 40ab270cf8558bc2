/*
 * Keeps one installed session service, which it does not own, and forwards each query to it,
 * answering false or nullptr while none is installed.
 */
#include "process/DynamicSessionService.h"

namespace
{

// Replaced by each SetDynamicSessionService call; nullptr brings back the empty answers.
DynamicSessionService* installed = nullptr;

} // namespace

void SetDynamicSessionService( DynamicSessionService* service )
{
   installed = service;
}

bool HasDynamicSession( const ProcessView& view, const std::string& processId )
{
   return installed != nullptr && installed->HasSession( view, processId );
}

const ProcessSessionDialog* DynamicSessionDialog( const std::string& processId )
{
   return installed != nullptr ? installed->SessionDialog( processId ) : nullptr;
}

QAction* DynamicSessionModeAction( const std::string& processId )
{
   return installed != nullptr ? installed->ModeAction( processId ) : nullptr;
}

bool StartDynamicSessionFromInstance( const Process& instance )
{
   return installed != nullptr && installed->StartFromInstance( instance );
}
