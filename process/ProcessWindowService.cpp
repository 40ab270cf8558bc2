/*
 * Forwards each process-window query to the one installed service. While none is installed (none
 * yet, or after installing nullptr) every query answers as if no process had a window: false, or
 * nullptr for the action.
 */
#include "process/ProcessWindowService.h"

namespace
{

ProcessWindowService* installed = nullptr;

} // namespace

void SetProcessWindowService( ProcessWindowService* service )
{
   installed = service;
}

bool IsProcessWindowAvailable( const std::string& processId )
{
   return installed != nullptr && installed->IsAvailable( processId );
}

QAction* ProcessAction( const std::string& processId )
{
   return installed != nullptr ? installed->Action( processId ) : nullptr;
}

bool IsProcessInterfaceAvailable( const std::string& processId )
{
   return installed != nullptr && installed->IsInterfaceAvailable( processId );
}

bool OpenProcessWindow( const Process& instance )
{
   return installed != nullptr && installed->Open( instance );
}
