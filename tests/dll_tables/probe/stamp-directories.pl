#!/usr/bin/perl
# Writes a time stamp into the first import descriptor and the root
# resource directory of a PE image, as a binding tool or a resource
# compiler that keeps times would: the linker leaves both 0 even with
# --insert-timestamp, so the image check's probe gets them this way.
#   stamp-directories.pl DLL
use strict;
use warnings;

my $path = shift or die "usage: stamp-directories.pl DLL\n";
open(my $fh, '+<:raw', $path) or die "$path: $!\n";
local $/;
my $image = <$fh>;

my $pe = unpack('V', substr($image, 60, 4));
my $sections = unpack('v', substr($image, $pe + 6, 2));
my $optional_size = unpack('v', substr($image, $pe + 20, 2));
my $optional = $pe + 24;
my $table = $optional + $optional_size;

# The file offset of an address in the loaded image.
sub offset_of {
    my ($rva) = @_;
    for my $i (0 .. $sections - 1) {
        my $at = $table + 40 * $i;
        my ($size, $address, $raw_size, $raw) = unpack('V4', substr($image, $at + 8, 16));
        my $span = $size > $raw_size ? $size : $raw_size;
        return $raw + $rva - $address if $rva >= $address && $rva < $address + $span;
    }
    die "$path: address 0x" . sprintf('%x', $rva) . " lies in no section\n";
}

my $stamp = pack('V', 0x2E4F6A1C);
for my $directory (1, 2) {  # imports, resources
    my $rva = unpack('V', substr($image, $optional + 96 + 8 * $directory, 4));
    die "$path: no directory $directory\n" if $rva == 0;
    substr($image, offset_of($rva) + 4, 4) = $stamp;
}
seek($fh, 0, 0) or die "$path: $!\n";
print $fh $image;
close($fh) or die "$path: $!\n";
