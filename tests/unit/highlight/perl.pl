#!/usr/bin/perl
use strict;
use warnings;

# Compte les messages par auteur dans un journal exporté
my %count;
open(my $fh, '<', $ARGV[0] // 'journal.txt') or die "ouverture impossible : $!";
while (my $line = <$fh>) {
    chomp $line;
    next unless $line =~ /^\[(\d{2}:\d{2})\]\s+<([^>]+)>\s+(.*)$/;
    $count{$2}++;
}
close $fh;

for my $author (sort { $count{$b} <=> $count{$a} } keys %count) {
    printf "%-20s %5d\n", $author, $count{$author};
}
