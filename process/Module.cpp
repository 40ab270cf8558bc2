#include "process/Module.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "classlib/DateTime.h"
#include "classlib/FileReplacement.h"

namespace
{

// Runs a clean-up step on a failure path: a failure of its own must not replace the failure being passed on.
template <typename Step>
void Quietly( Step step ) noexcept
{
   try
   {
      step();
   }
   catch ( ... )
   {
   }
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------

std::string Module::Exception::ClassText() const
{
   return "Module Error";
}

std::string Module::FileIsNotAQORModule::Description() const
{
   return "File is not a valid QOR module";
}

std::string Module::ModuleAuthenticationFailed::Description() const
{
   return "Module authentication failed";
}

std::string Module::InvalidModuleHeader::Description() const
{
   return "Invalid or corrupted module header";
}

std::string Module::UnsupportedModuleVersion::Description() const
{
   return "Unsupported module version";
}

std::string Module::FilePathNotSpecified::Description() const
{
   return "Module internal error: path was not specified";
}

// ---------------------------------------------------------------------------------------------------------------

Module::~Module()
{
   Quietly( [this] { Close(); } );
}

std::string Module::Description() const
{
   return "Generic Module";
}

int32_t Module::PrefixSize() const
{
   return 0;
}

int32_t Module::DataOffset() const
{
   return PrefixSize() + static_cast<int32_t>( HeaderSize );
}

uint32_t Module::Signature() const
{
   return 0x5A5A9595;
}

float Module::Version() const
{
   return 1.0f;
}

float Module::FormatVersion() const
{
   return 1.0f;
}

void Module::ReadData()
{
}

void Module::WriteData()
{
}

void Module::Clear()
{
}

void Module::Close()
{
   header.reset();
   filePath.clear();
   if ( file )
   {
      std::unique_ptr<qor::File> closing = std::move( file );
      closing->Close();
   }
}

// ---------------------------------------------------------------------------------------------------------------

void Module::Read( const std::string& path )
{
   // The file is opened and checked aside: a file that fails a check leaves the module as it was, and is closed
   // when `opened` goes.
   auto opened = std::make_unique<qor::File>();
   opened->OpenForReading( path );

   const int64_t prefix = PrefixSize();
   const int64_t size = opened->Size();
   if ( size < prefix + HeaderSize )
      throw FileIsNotAQORModule( path );
   opened->Seek( prefix );
   Header stored;
   opened->Read( &stored, HeaderSize );

   if ( stored.moduleType != ModuleType() )
      throw ModuleAuthenticationFailed( path );
   if ( static_cast<int64_t>( stored.dataOffset ) < prefix + HeaderSize ||
        static_cast<int64_t>( stored.dataOffset ) > size || stored.creationTime > stored.modificationTime )
      throw InvalidModuleHeader( path );
   if ( static_cast<float>( static_cast<uint32_t>( stored.formatVersion ) * 0.01 ) > FormatVersion() )
      throw UnsupportedModuleVersion( path );
   if ( opened->Position() != stored.dataOffset )
      opened->Seek( stored.dataOffset );

   file = std::move( opened );
   header = std::make_unique<Header>( stored );
   filePath = file->Path();
   try
   {
      ReadData();
   }
   catch ( ... )
   {
      Quietly( [this] { Clear(); } );
      Quietly( [this] { Close(); } );
      throw;
   }
   file->Close();
}

void Module::Write( const std::string& path )
{
   if ( !file )
   {
      if ( path.empty() )
         throw FilePathNotSpecified( path );
      file = std::make_unique<qor::File>();
      header.reset();
   }
   if ( !header )
   {
      header = std::make_unique<Header>();
      header->creationTime = qor::DateTime::Now();
   }
   const std::string target = qor::FileReplacement::ResolvedTarget( path.empty() ? filePath : path );
   if ( target.empty() )
      throw FilePathNotSpecified( path );

   header->signature = Signature();
   header->version = static_cast<int32_t>( Version() * 100 );
   header->moduleType = ModuleType();
   header->formatVersion = static_cast<int32_t>( FormatVersion() * 100 );
   // Never before the creation time (a clock set back since the first write), or the file would not read again.
   header->modificationTime = std::max( qor::DateTime::Now(), header->creationTime );
   header->dataOffset = static_cast<uint32_t>( DataOffset() );

   // The new file is made and put in place by a replacement: whoever can write the folder cannot have anything but
   // the file written take the target's name.
   // Its errors, and those of the file written through it, name the target: the user knows no other file.
   qor::FileReplacement replacement( target );
   try
   {
      file->OpenDuplicateForWriting( replacement.Handle(), target );
      if ( PrefixSize() > 0 )
      {
         std::vector<uint8_t> zeros( static_cast<size_t>( PrefixSize() ), 0 );
         file->Write( zeros.data(), static_cast<int64_t>( zeros.size() ) );
      }
      file->Write( header.get(), HeaderSize );
      WriteData();
      file->Close();
      replacement.Commit();
   }
   catch ( ... )
   {
      Quietly( [this] { file->Close(); } );
      throw;
   }
   std::error_code error;
   std::filesystem::path full = std::filesystem::absolute( target, error );
   filePath = error ? target : full.lexically_normal().string();
}
