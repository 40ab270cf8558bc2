/*
 * Stores the pixel readout settings: data kind, statistic, probe size, and a real or integer range
 * with its precision or maximum value. They are serialized, checked on read and applied globally.
 * Execution hands the options to ApplyReadoutOptions. That function forwards them to the installed
 * ReadoutOptionsHolder or, while there is none, keeps them in a file-local copy that
 * CurrentReadoutOptions returns. Installing a holder later does not pass the kept copy on to it.
 */
#include "process/ReadoutOptions.h"

#include <QWidget>

#include "classlib/Exception.h"
#include "classlib/File.h"
#include "process/ProcessWindowService.h"

// ---- Parameters -------------------------------------------------------------------------------------------------

std::unique_ptr<Process::Parameters> ReadoutOptions::Parameters::Clone() const
{
   return std::make_unique<Parameters>( *this );
}

void ReadoutOptions::Parameters::Assign( const Process::Parameters& source )
{
   options = dynamic_cast<const Parameters&>( source ).options;
}

void ReadoutOptions::Parameters::Read( qor::File& file, float )
{
   ReadoutOptionsData o;
   // Data and mode are written as int32 and cut to their low byte on read, so a stored 257 becomes
   // 1 and passes the check below.
   o.data = uint8_t( file.ReadValue<int32_t>() & 0xFF );
   o.mode = uint8_t( file.ReadValue<int32_t>() & 0xFF );
   o.probeSize = file.ReadValue<int32_t>();
   o.real = file.ReadValue<uint8_t>() != 0;
   o.precision = file.ReadValue<int32_t>();
   o.maxValue = file.ReadValue<uint32_t>();
   // Codes beyond the tables would read out nothing meaningful, and a huge precision or probe would be printed or
   // summed as asked.
   if ( o.data > 5 || o.mode > 3 || o.probeSize < 1 || o.probeSize > 15 || o.probeSize % 2 == 0 || o.precision < 1 ||
        o.precision > 6 )
      throw qor::GenericException( "Invalid readout options" );
   // Only a set that passes every check replaces options. The probe must be odd within 1..15 (3
   // passes, 4 fails), and precision must be within 1..6; maxValue is not checked.
   options = o;
}

void ReadoutOptions::Parameters::Write( qor::File& file, float ) const
{
   file.WriteValue( int32_t( options.data ) );
   file.WriteValue( int32_t( options.mode ) );
   file.WriteValue( options.probeSize );
   file.WriteValue( uint8_t( options.real ? 1 : 0 ) );
   file.WriteValue( options.precision );
   file.WriteValue( options.maxValue );
}

std::string ReadoutOptions::Parameters::ToText( int32_t ) const
{
   static const char* const data[] = { "RGBK", "RGBL", "HSV", "CIEXYZ", "CIELab", "CIELch" };
   static const char* const modes[] = { "mean", "median", "minimum", "maximum" };
   // std::min clamps codes past the tables to their last entry, so options set through the
   // constructor, which skip Read's check, still print without overrunning.
   std::string text = "data=\"" + std::string( data[std::min<int>( options.data, 5 )] ) + "\"";
   text += ",\nmode=\"" + std::string( modes[std::min<int>( options.mode, 3 )] ) + "\"";
   text += ",\nprobeSize=" + std::to_string( options.probeSize );
   text += ",\nrange=\"" + std::string( options.real ? "real" : "integer" ) + "\"";
   // Only the setting the chosen range uses is printed: precision for real values, maxValue for
   // integers.
   if ( options.real )
      text += ",\nprecision=" + std::to_string( options.precision );
   else
      text += ",\nmaxValue=" + std::to_string( options.maxValue );
   return text;
}

// ---- Process ----------------------------------------------------------------------------------------------------

ReadoutOptions::ReadoutOptions()
{
   parameters = std::make_unique<Parameters>();
}

ReadoutOptions::ReadoutOptions( const ReadoutOptionsData& options ) : ReadoutOptions()
{
   // Delegates to the default constructor first, so the parameters object exists before Options()
   // is written through.
   Options() = options;
}

ReadoutOptions::ReadoutOptions( const ReadoutOptions& source ) : GlobalProcess( source )
{
   parameters = source.parameters->Clone();
}

std::unique_ptr<Process> ReadoutOptions::Clone() const
{
   return std::make_unique<ReadoutOptions>( *this );
}

std::string ReadoutOptions::Id() const
{
   return "ReadoutOptions";
}

bool ReadoutOptions::IsInterface( const QWidget* form ) const
{
   return form != nullptr && form->inherits( "TReadoutOptionsWindow" );
}

bool ReadoutOptions::IsInterfaceAvailable() const
{
   return IsProcessInterfaceAvailable( Id() );
}

void ReadoutOptions::LaunchInterface()
{
   // Falls back to the base launch when no installed window service opens this process.
   if ( !OpenProcessWindow( *this ) )
      GlobalProcess::LaunchInterface();
}

void ReadoutOptions::ExecuteGlobal()
{
   ApplyReadoutOptions( Options() );
}

namespace
{

// The holder is null until SetReadoutOptionsHolder installs one; keptOptions stands in for it
// meanwhile and starts default-constructed.
ReadoutOptionsHolder* holder = nullptr;
ReadoutOptionsData keptOptions;

} // namespace

void SetReadoutOptionsHolder( ReadoutOptionsHolder* installed )
{
   holder = installed;
}

ReadoutOptionsData CurrentReadoutOptions()
{
   return holder != nullptr ? holder->Current() : keptOptions;
}

void ApplyReadoutOptions( const ReadoutOptionsData& options )
{
   if ( holder != nullptr )
      holder->Apply( options );
   else
      keptOptions = options;
}
