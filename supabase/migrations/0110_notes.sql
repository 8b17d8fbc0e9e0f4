-- Notes library: notes, folders, links, likes, forks, merge requests, comments, mentions.

-- Folders are shared by notes, canvases and PDFs; a deleted folder's children return to the top level.
create table public.folders (
  id uuid not null primary key default gen_random_uuid(),
  creator_id uuid not null references auth.users (id) on delete cascade,
  folder_name text not null,
  created_at timestamptz not null default now(),
  parent_id uuid default null references public.folders (id) on delete set null,
  check (parent_id <> id)
);
create index folders_creator_created_idx on public.folders (creator_id, created_at);

create table public.notes (
  id uuid not null primary key default gen_random_uuid(),
  title text not null,
  content jsonb not null check (jsonb_typeof(content) = 'array'),
  creator_id uuid not null references auth.users (id) on delete cascade,
  folder_id uuid default null references public.folders (id) on delete set null,
  is_shared boolean not null default false,
  can_fork boolean not null default false,
  created_at timestamptz not null default now(),
  likes_count integer not null default 0,
  sharing_type text not null default 'private' check (sharing_type in ('private', 'only_members', 'public')),
  shared_with uuid[] not null default '{}',
  -- the four sharing columns change together
  constraint notes_sharing_rule check (
    (sharing_type = 'private' and not is_shared and not can_fork and cardinality(shared_with) = 0)
    or (sharing_type = 'only_members' and is_shared and not can_fork and cardinality(shared_with) >= 1)
    or (sharing_type = 'public' and is_shared and can_fork and cardinality(shared_with) = 0))
);
create index notes_creator_created_idx on public.notes (creator_id, created_at);
create index notes_shared_with_idx on public.notes using gin (shared_with);

-- One row per link; the target is a note, canvas or PDF, so it has no foreign key.
create table public.note_relations (
  id uuid not null primary key default gen_random_uuid(),
  source_note_id uuid not null references public.notes (id) on delete cascade,
  target_note_id uuid not null,
  creator_id uuid not null references auth.users (id) on delete cascade
);
create index note_relations_creator_idx on public.note_relations (creator_id);
create index note_relations_source_idx on public.note_relations (source_note_id);
create index note_relations_target_idx on public.note_relations (target_note_id);

create table public.note_likes (
  note_id uuid not null references public.notes (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  created_at timestamptz not null default now(),
  primary key (note_id, user_id)
);
create index note_likes_user_idx on public.note_likes (user_id);

create table public.note_forks (
  id uuid not null primary key default gen_random_uuid(),
  title text not null,
  content jsonb not null,
  creator_id uuid not null references auth.users (id) on delete cascade,
  original_note_id uuid not null references public.notes (id) on delete cascade,
  folder_id uuid default null references public.folders (id) on delete set null,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index note_forks_original_idx on public.note_forks (original_note_id);

-- A request goes with its note and with either of its forks.
create table public.merge_requests (
  id uuid not null primary key default gen_random_uuid(),
  original_note_id uuid references public.notes (id) on delete cascade,
  forked_note_id uuid not null references public.note_forks (id) on delete cascade,
  previous_version_note_id uuid not null references public.note_forks (id) on delete cascade,
  title text not null,
  description text not null,
  creator_id uuid not null references auth.users (id) on delete cascade,
  status text not null default 'open' check (status in ('open', 'merged', 'rejected')),
  created_at timestamptz not null default now()
);
create index merge_requests_original_idx on public.merge_requests (original_note_id);
create index merge_requests_creator_created_idx on public.merge_requests (creator_id, created_at desc);
create index merge_requests_forked_idx on public.merge_requests (forked_note_id);
create index merge_requests_previous_idx on public.merge_requests (previous_version_note_id);

-- A comment tree of any depth; deleting a comment removes its whole subtree.
create table public.note_comments (
  id uuid not null primary key default gen_random_uuid(),
  note_id uuid not null references public.notes (id) on delete cascade,
  creator_id uuid not null references auth.users (id) on delete cascade,
  content text not null,
  created_at timestamptz not null default now(),
  parent_id uuid default null references public.note_comments (id) on delete cascade,
  is_anonymous boolean not null default false
);
create index note_comments_note_created_idx on public.note_comments (note_id, created_at);
create index note_comments_parent_idx on public.note_comments (parent_id);

-- Insert-only; the recipient is filled in by the server from the comment replied to.
create table public.mentions (
  id uuid not null primary key,
  comment_id uuid not null,
  from_user_id uuid not null references auth.users (id) on delete cascade,
  to_user_id uuid not null references auth.users (id) on delete cascade,
  board_id uuid not null,
  created_at timestamptz not null,
  is_read boolean not null default false,
  is_anonymous boolean not null default false,
  anonymous_name text default null,
  content text not null
);
create index mentions_to_created_idx on public.mentions (to_user_id, created_at desc);

-- Like counts are the server's: a new note has none, every update recounts.
create function private.notes_keep_likes_count() returns trigger
language plpgsql set search_path = '' as $$
begin
  if tg_op = 'INSERT' then
    new.likes_count := 0;
  else
    new.likes_count := (select count(*) from public.note_likes l where l.note_id = new.id);
  end if;
  return new;
end $$;
create trigger notes_keep_likes_count before insert or update on public.notes
  for each row execute function private.notes_keep_likes_count();

-- The touch re-runs the recount above after the row lock, so concurrent likes all count.
create function private.note_likes_recount() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  target uuid := case when tg_op = 'DELETE' then old.note_id else new.note_id end;
begin
  update public.notes set likes_count = likes_count where id = target;
  return null;
end $$;
create trigger note_likes_recount after insert or delete on public.note_likes
  for each row execute function private.note_likes_recount();

-- Links to a deleted note, canvas or PDF go with it.
create function private.delete_relations_to_target() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  delete from public.note_relations r where r.target_note_id = old.id;
  return null;
end $$;
create trigger notes_delete_relations after delete on public.notes
  for each row execute function private.delete_relations_to_target();

-- A reply names a comment of the same note.
create function private.note_comments_check_parent() returns trigger
language plpgsql set search_path = '' as $$
begin
  if new.parent_id is not null and not exists (
      select 1 from public.note_comments c where c.id = new.parent_id and c.note_id = new.note_id) then
    raise exception 'parent comment belongs to another note' using errcode = '23503';
  end if;
  return new;
end $$;
create trigger note_comments_check_parent before insert on public.note_comments
  for each row execute function private.note_comments_check_parent();

-- The recipient of a mention is the author of the comment replied to (note or board comment).
create function private.mentions_set_recipient() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  author uuid;
begin
  select c.creator_id into author from public.note_comments c where c.id = new.comment_id;
  if author is null then
    select c.creator_id into author from public.comments c where c.id = new.comment_id;
  end if;
  if author is null then
    raise exception 'mentioned comment not found' using errcode = '42501';
  end if;
  new.to_user_id := author;
  return new;
end $$;
create trigger mentions_set_recipient before insert on public.mentions
  for each row execute function private.mentions_set_recipient();

alter table public.folders enable row level security;
alter table public.notes enable row level security;
alter table public.note_relations enable row level security;
alter table public.note_likes enable row level security;
alter table public.note_forks enable row level security;
alter table public.merge_requests enable row level security;
alter table public.note_comments enable row level security;
alter table public.mentions enable row level security;

create policy folders_owner on public.folders for all to authenticated
  using (creator_id = auth.uid()) with check (creator_id = auth.uid());

create policy notes_read on public.notes for select to authenticated using (
  creator_id = auth.uid()
  or sharing_type = 'public'
  or (sharing_type = 'only_members' and shared_with @> array[auth.uid()]));
create policy notes_insert on public.notes for insert to authenticated with check (creator_id = auth.uid());
create policy notes_update on public.notes for update to authenticated
  using (creator_id = auth.uid()) with check (creator_id = auth.uid());
create policy notes_delete on public.notes for delete to authenticated using (creator_id = auth.uid());

-- The quote count counts links from every note the caller can read.
create policy note_relations_read on public.note_relations for select to authenticated using (
  creator_id = auth.uid() or exists (select 1 from public.notes n where n.id = source_note_id));
create policy note_relations_insert on public.note_relations for insert to authenticated with check (
  creator_id = auth.uid()
  and exists (select 1 from public.notes n where n.id = source_note_id and n.creator_id = auth.uid()));
create policy note_relations_delete on public.note_relations for delete to authenticated
  using (creator_id = auth.uid());

create policy note_likes_read on public.note_likes for select to authenticated using (
  exists (select 1 from public.notes n where n.id = note_id));
create policy note_likes_insert on public.note_likes for insert to authenticated with check (
  user_id = auth.uid() and exists (select 1 from public.notes n where n.id = note_id));
create policy note_likes_delete on public.note_likes for delete to authenticated using (user_id = auth.uid());

create policy note_forks_read on public.note_forks for select to authenticated using (
  creator_id = auth.uid()
  or exists (select 1 from public.notes n where n.id = original_note_id and n.creator_id = auth.uid()));
create policy note_forks_insert on public.note_forks for insert to authenticated with check (
  creator_id = auth.uid() and exists (select 1 from public.notes n where n.id = original_note_id));
create policy note_forks_delete on public.note_forks for delete to authenticated using (creator_id = auth.uid());

create policy merge_requests_read on public.merge_requests for select to authenticated using (
  creator_id = auth.uid()
  or exists (select 1 from public.notes n where n.id = original_note_id and n.creator_id = auth.uid()));
create policy merge_requests_insert on public.merge_requests for insert to authenticated with check (
  creator_id = auth.uid() and status = 'open'
  and exists (select 1 from public.notes n where n.id = original_note_id)
  and exists (select 1 from public.note_forks f where f.id = forked_note_id and f.creator_id = auth.uid())
  and exists (select 1 from public.note_forks f where f.id = previous_version_note_id and f.creator_id = auth.uid()));
-- Only the target note's owner decides, and only once.
create policy merge_requests_decide on public.merge_requests for update to authenticated
  using (status = 'open'
    and exists (select 1 from public.notes n where n.id = original_note_id and n.creator_id = auth.uid()))
  with check (status in ('merged', 'rejected')
    and exists (select 1 from public.notes n where n.id = original_note_id and n.creator_id = auth.uid()));
create policy merge_requests_delete on public.merge_requests for delete to authenticated
  using (creator_id = auth.uid());

create policy note_comments_read on public.note_comments for select to authenticated using (
  exists (select 1 from public.notes n where n.id = note_id));
create policy note_comments_insert on public.note_comments for insert to authenticated with check (
  creator_id = auth.uid() and exists (select 1 from public.notes n where n.id = note_id));
create policy note_comments_delete on public.note_comments for delete to authenticated
  using (creator_id = auth.uid());

-- The sender cannot read a mention back: it may name an anonymous writer.
create policy mentions_read on public.mentions for select to authenticated using (to_user_id = auth.uid());
create policy mentions_insert on public.mentions for insert to authenticated with check (from_user_id = auth.uid());

revoke all on table public.folders, public.notes, public.note_relations, public.note_likes, public.note_forks,
  public.merge_requests, public.note_comments, public.mentions from public, anon, authenticated;
grant select, insert, update, delete on table public.folders, public.notes to authenticated;
grant select, insert, delete on table public.note_relations, public.note_likes, public.note_forks,
  public.note_comments to authenticated;
grant select, insert, delete on table public.merge_requests to authenticated;
grant update (status) on table public.merge_requests to authenticated;
grant select, insert on table public.mentions to authenticated;
grant all on table public.folders, public.notes, public.note_relations, public.note_likes, public.note_forks,
  public.merge_requests, public.note_comments, public.mentions to service_role;

revoke all on function private.notes_keep_likes_count(), private.note_likes_recount(),
  private.delete_relations_to_target(), private.note_comments_check_parent(),
  private.mentions_set_recipient() from public, anon, authenticated;
