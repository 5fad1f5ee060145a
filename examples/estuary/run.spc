// Example case: an estuary mouth under a tidal current, pure current transport.
[KORVA_SEDIMENT_TRANSPORT]
EndSect  // KORVA_SEDIMENT_TRANSPORT
