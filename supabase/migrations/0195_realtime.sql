-- Realtime: the streamed tables, and nothing else, are members of the publication.

do $$
begin
  if not exists (select 1 from pg_publication where pubname = 'supabase_realtime') then
    create publication supabase_realtime;
  end if;
end $$;

alter publication supabase_realtime set table
  public.user_follows, public.notes, public.note_relations, public.note_forks, public.merge_requests,
  public.mentions, public.note_comments, public.spaces, public.projects, public.appointments,
  public.boards, public.comments, public.like_boards, public.like_comments, public.notifications;

-- Deletes must carry the filter column to reach their subscribers.
alter table public.user_follows replica identity full;
alter table public.note_relations replica identity full;
alter table public.merge_requests replica identity full;
alter table public.mentions replica identity full;
alter table public.note_comments replica identity full;
alter table public.projects replica identity full;
alter table public.comments replica identity full;
alter table public.like_boards replica identity full;
alter table public.like_comments replica identity full;
alter table public.notifications replica identity full;
